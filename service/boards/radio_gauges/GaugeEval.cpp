/*
 * Runs a gauge board's script channel and turns its results into the board's frame. evaluate calls
 * each shaft's script function through callShaft, which stores value, target and lamps in the
 * channel and reports changes to an attached view. patch then writes the targets and lamp bits
 * into the frame. In manual mode the scripts are skipped and the targets typed through setData are
 * patched instead.
 */
#include "service/boards/radio_gauges/GaugeEval.h"

#include "service/scripting/MathFunctions.h"

#include <cmath>

namespace {

DevChannel *makeGauge(quint16 index, quint8 bank, quint8 port)
{
    return new GaugeChannel(index, bank, port);
}

DevViewValue viewShaft(const GaugeChannel &c, int shaft)
{
    // Lamp 1 goes in bit 0 and lamp 2 in bit 1, each by its lowest bit: lamp1 1 and lamp2 3 give
    // 3, while lamp1 2 gives 0 for bit 0. Only shaft 0 carries the lamps.
    const qint32 lamps = qint32((c.lamp1 & 1) | ((c.lamp2 & 1) << 1));
    return {shaft == 0 ? lamps : 0, c.shafts[shaft].value, double(c.shafts[shaft].target)};
}

DevViewValue viewGauge(const DevChannel &c)
{
    return viewShaft(static_cast<const GaugeChannel &>(c), 0);
}

void putU16(quint8 *frame, int at, quint16 value)
{
    // Low byte first: 400 (0x0190) becomes 0x90, then 0x01.
    frame[at] = quint8(value & 0xFF);
    frame[at + 1] = quint8(value >> 8);
}

void setBit(quint8 &byte, quint8 bit, bool on)
{
    byte = quint8(on ? (byte | (1u << bit)) : (byte & ~(1u << bit)));
}

} // namespace

DevChannelEval::Kind GaugeEval::scriptKind(const DevScriptKind *script)
{
    return {script, 1, 1, makeGauge, viewGauge, 0, 0, 0, nullptr, nullptr, false, 0, 0, 0};
}

GaugeEval::GaugeEval(const Model &model, const GaugeShape &shape, QObject *parent)
    : DevChannelEval(model, parent), m_shape(shape)
{
    setCount(GaugeKindScript, 1);
}

GaugeChannel &GaugeEval::gauge() const
{
    return *static_cast<GaugeChannel *>(channel(GaugeKindScript, 0, 0));
}

bool GaugeEval::hasGaugeScript() const
{
    return gauge().engine != nullptr;
}

void GaugeEval::afterLoad()
{
    // Without an engine there is no caption to set and no tag to pass on.
    LuaEngine *engine = gauge().engine.get();
    if (!engine)
        return;
    engine->caption = QString::fromLatin1(m_shape.engineCaption);
    // The script's tag names the board in its row, in place of the board's own.
    emit signalNodeTag(QString::fromUtf8(engine->getParameters().tag));
}

void GaugeEval::loadScripts()
{
    DevChannelEval::loadScripts();
    afterLoad();
}

void GaugeEval::loadGaugeScript(const QString &script)
{
    loadScript(GaugeKindScript, 0, 0, script);
    afterLoad();
}

void GaugeEval::slotScriptLoad(const QString &luaScript)
{
    loadGaugeScript(luaScript);
}

void GaugeEval::slotScriptSave(const QString &luaScript)
{
    loadGaugeScript(luaScript);
    saveScripts();
}

quint16 GaugeEval::target(int shaft) const
{
    return shaft >= 0 && shaft < m_shape.shaftCount ? gauge().shafts[shaft].target : 0;
}

double GaugeEval::value(int shaft) const
{
    return shaft >= 0 && shaft < m_shape.shaftCount ? gauge().shafts[shaft].value : 0;
}

void GaugeEval::setData(int shaft, int value)
{
    // Only manual mode takes typed targets; values are clamped, so -5 becomes 0.
    if (!manualOutputs() || shaft < 0 || shaft >= m_shape.shaftCount)
        return;
    GaugeChannel::Shaft &s = gauge().shafts[shaft];
    s.prevTarget = s.target;
    s.target = quint16(qBound(0, value, int(MaxPosition)));
}

// One shaft's function. A failed call is reported and ends the step, but the
// engine stays: the next step calls it again.
bool GaugeEval::callShaft(GaugeChannel &c, int shaft)
{
    const GaugeShape::Shaft &shape = m_shape.shafts[shaft];
    LuaEngine &engine = *c.engine;
    engine.pushFunction(c.exec[shape.exec]);
    if (!engine.callFunctionExact(0, shape.results)) {
        const QString error = engine.getError();
        engine.endCall();
        emit signalScriptResult(false, error);
        return false;
    }
    // Results are taken in the order the script returns them: value, position, then the two lamps
    // when the shape expects four.
    const double value = engine.getNumber();
    const double position = engine.getNumber();
    if (shape.results == 4) {
        c.lamp1 = engine.getInteger();
        c.lamp2 = engine.getInteger();
    }
    engine.endCall();

    // A value or position that is no number at all (NaN, infinities) leaves
    // the shaft as it was.
    GaugeChannel::Shaft &s = c.shafts[shaft];
    s.prevValue = s.value;
    if (std::isfinite(value))
        s.value = value;
    s.prevTarget = s.target;
    if (std::isfinite(position))
        s.target = quint16(qBound(0.0, std::trunc(position), double(MaxPosition)));
    // The view hears of a shaft only when it is attached and either its value or target changed or
    // a refresh of the kind is pending.
    if (viewAttached() && (!MathFunctions::isEqual(s.prevValue, s.value) || s.prevTarget != s.target ||
                           refresh(GaugeKindScript)))
        emit signalViewValue(GaugeKindScript, quint16(shaft), viewShaft(c, shaft));
    return true;
}

void GaugeEval::patch(quint8 *frame) const
{
    const GaugeChannel &c = gauge();
    for (int i = 0; i < m_shape.shaftCount; ++i)
        putU16(frame, m_shape.shafts[i].frameOffset, c.shafts[i].target);
    // With lampByLowestBit, a lamp result of 2 is off; otherwise any non-zero result is on. Other
    // bits of the lamp byte stay as they were.
    const auto on = [this](qint64 lamp) { return m_shape.lampByLowestBit ? (lamp & 1) != 0 : lamp != 0; };
    quint8 &lamps = frame[m_shape.lampByte];
    setBit(lamps, m_shape.lamp1Bit, on(c.lamp1));
    setBit(lamps, m_shape.lamp2Bit, on(c.lamp2));
}

bool GaugeEval::evaluate(quint8 *frame)
{
    GaugeChannel &c = gauge();
    if (!manualOutputs()) {
        // If the channel is not running or not due, the frame stays untouched and false is
        // returned.
        if (!runs(c) || !due(c))
            return false;
        bool any = false;
        for (int i = 0; i < m_shape.shaftCount; ++i)
            any = any || c.exec[m_shape.shafts[i].exec] != 0;
        if (!any)
            return false;
        for (int i = 0; i < m_shape.shaftCount; ++i)
            if (c.exec[m_shape.shafts[i].exec] != 0 && !callShaft(c, i))
                return false;
        passDone(GaugeKindScript);
    }
    patch(frame);
    return true;
}
