#include "service/boards/avionics/PelcorEval.h"

#include "service/core/VarNode.h"

#include <cstring>

namespace DevPelcor_v1_00 {

namespace {

constexpr int BlinkMsecs = 250;
constexpr int WalkSpan = 50;        // frame builds each lamp stays lit
constexpr int AllOnDisplay = 88888;
constexpr int CounterModulo = 99999;

struct LampGroup
{
    quint8 configBit;
    int first;      // EventOutput of its first lamp
    int count;
};
const LampGroup LampGroups[] = {{ConfigAutopilot, 0, 15}, {ConfigAudio, 15, 21}};

void putBit(quint8 *frame, const LampRow &lamp, bool on)
{
    if (on)
        frame[lamp.byte] = quint8(frame[lamp.byte] | (1u << lamp.bit));
}

QString fieldText(const quint8 *field)
{
    const void *end = std::memchr(field, 0, FrameTextSize);
    const int size = end ? int(static_cast<const quint8 *>(end) - field) : FrameTextSize;
    return QString::fromLatin1(reinterpret_cast<const char *>(field), size);
}

} // namespace

Eval::Eval(QObject *parent) : BezelEval(variableNameArray(), VariableCount, ReportSize, parent)
{
    qRegisterMetaType<EventInput>("DevPelcor_v1_00::EventInput");
    qRegisterMetaType<EventEncoder>("DevPelcor_v1_00::EventEncoder");
    qRegisterMetaType<EventOutput>("DevPelcor_v1_00::EventOutput");
    qRegisterMetaType<EventDisplay>("DevPelcor_v1_00::EventDisplay");
    const std::vector<QByteArray> &names = variableNames();
    for (int i = 0; i < 36; ++i)
        m_lampVars[i] = Bezel::indexOf(names, Lamps[i].variable);
    m_adfPower = Bezel::indexOf(names, "var:pelcor.adf.power.select");
    m_adfActive = Bezel::indexOf(names, "var:pelcor.adf.display.active.value");
    m_adfStandby = Bezel::indexOf(names, "var:pelcor.adf.display.standby.value");
    m_blinkTimer.start();
}

void Eval::setTestMode(int mode)
{
    m_testMode = mode;
    if (mode == TestStop)
        m_walking = 0;
}

void Eval::decodeReport(const quint8 *report, const quint8 *last)
{
    m_decoder.decode(report, last, *this);
}

void Eval::reportEvents(const quint8 *report, const quint8 *last, bool refresh)
{
    m_decoder.emitEvents(report, last, refresh, *this);
}

void Eval::keyEvent(int event, int level)
{
    emit event_input(EventInput(event), level);
}

void Eval::knobEvent(int event, int steps)
{
    emit event_encoder(EventEncoder(event), steps);
}

bool Eval::buildOutputFrame(quint8 *lastSent)
{
    quint8 frame[FrameSize] = {};
    if (m_windowMode && m_testMode != TestStop) {
        buildTestFrame(frame);
        if (std::memcmp(frame, lastSent, FrameSize) == 0)
            return false;
        emitOutputChanges(lastSent, frame);
    } else {
        buildNormalFrame(frame);
    }
    std::memcpy(lastSent, frame, FrameSize);
    return true;
}

void Eval::buildNormalFrame(quint8 *frame)
{
    if (m_blinkTimer.elapsed() >= BlinkMsecs) {
        m_blinkPhase = !m_blinkPhase;
        m_blinkTimer.restart();
    }
    const quint8 config = configuration();
    for (int i = 0; i < 36; ++i) {
        const LampRow &lamp = Lamps[i];
        if (!(config & lamp.configBit))
            continue;
        VarNode *node = var(m_lampVars[i]);
        putBit(frame, lamp, lampLit(lamp.rule, node ? node->getUInt8() : 0, m_blinkPhase));
    }
    if (!(config & ConfigAdf))
        return;
    // All three are read on every build, so the frequencies are at hand the
    // moment the panel is switched on.
    VarNode *power = var(m_adfPower);
    VarNode *active = var(m_adfActive);
    VarNode *standby = var(m_adfStandby);
    const qint32 activeValue = active ? active->getInt32() : 0;
    const qint32 standbyValue = standby ? standby->getInt32() : 0;
    if (power && power->getUInt8() != 0) {
        formatAdf(frame + FrameActiveText, activeValue);
        formatAdf(frame + FrameStandbyText, standbyValue);
    } else {
        blankAdf(frame + FrameActiveText);
        blankAdf(frame + FrameStandbyText);
    }
}

void Eval::buildTestFrame(quint8 *frame)
{
    const quint8 config = configuration();
    switch (m_testMode) {
    case TestAllOff:
        m_walking = 0;
        break;
    case TestAllOn:
        std::memset(frame, 0xFF, FrameSize);
        if (config & ConfigAdf) {
            formatCounter(frame + FrameActiveText, AllOnDisplay);
            formatCounter(frame + FrameStandbyText, AllOnDisplay);
        }
        break;
    case TestWalking: {
        const int n = ++m_walking;
        // One lamp of a panel after the other, WalkSpan builds each, then a dark span.
        for (const LampGroup &g : LampGroups) {
            if (!(config & g.configBit))
                continue;
            const int b = n % (WalkSpan * (g.count + 1));
            const int lit = b / WalkSpan;
            if (lit < g.count)
                putBit(frame, Lamps[g.first + lit], true);
        }
        if (config & ConfigAdf) {
            formatCounter(frame + FrameActiveText, n % CounterModulo);
            formatCounter(frame + FrameStandbyText, n % CounterModulo);
        }
        break;
    }
    default:
        break;
    }
}

void Eval::emitOutputChanges(const quint8 *oldFrame, const quint8 *newFrame)
{
    const quint8 config = configuration();
    for (int i = 0; i < 36; ++i) {
        const LampRow &lamp = Lamps[i];
        if (!(config & lamp.configBit))
            continue;
        const bool now = Bezel::bitOf(newFrame, lamp.byte, lamp.bit);
        if (now != Bezel::bitOf(oldFrame, lamp.byte, lamp.bit))
            emit event_output(EventOutput(i), now);
    }
    if (!(config & ConfigAdf))
        return;
    const int fields[2] = {FrameActiveText, FrameStandbyText};
    for (int d = 0; d < 2; ++d) {
        const QString now = fieldText(newFrame + fields[d]);
        if (now != fieldText(oldFrame + fields[d]))
            emit event_display(EventDisplay(d), now);
    }
}

} // namespace DevPelcor_v1_00
