/*
 * Drives a catalogue-mapped panel from its model tables: decodeInputs compares each input report
 * with the previous one and either writes variables or emits window events, and buildOutputFrame
 * fills a frame from lamp variables or a test pattern. m_lastReport is the baseline for every
 * input comparison and is replaced after each decode; the caller's lastSent buffer is the baseline
 * for output changes. Window mode and test mode choose the path on each side.
 */
#include "service/devices/DevPanelEval.h"

#include "catalog/VarClient.h"
#include "catalog/VarNode.h"

#include <cstring>

// m_lastReport starts all zero, so bits set in the first report count as presses; the test mode
// starts at stop.
DevPanelEval::DevPanelEval(const Model &model, QObject *parent)
    : DevEval(parent), m_model(model), m_testMode(model.modes.stop), m_lastReport(model.reportSize, '\0'),
      m_frame(model.frameSize, '\0')
{
    VarClient *client = VarClient::instance();
    for (int i = 0; i < m_model.nameCount; ++i)
        m_vars.append(client->getVarNode(QString::fromLatin1(m_model.names[i]), false));
    m_blinkTimer.start();
}

DevPanelEval::~DevPanelEval()
{
    deleteEventEngine();
}

VarNode *DevPanelEval::var(int index) const
{
    // -1 (a control that writes nothing) or any index past the name table gives null, which
    // callers skip.
    return index >= 0 && index < m_vars.size() ? m_vars.at(index) : nullptr;
}

void DevPanelEval::setWindowMode(bool on)
{
    m_windowMode = on;
    // Raising the flag makes the next decode outside window mode write every input even when the
    // report did not change.
    m_refresh = true;
}

void DevPanelEval::setTestMode(int mode)
{
    m_testMode = mode;
    // Back at stop the walk starts over; the counter is bumped before use, so the first walking
    // build uses 1.
    if (mode == m_model.modes.stop)
        m_walking = 0;
}

// ---------------------------------------------------------------------------
// Inputs

void DevPanelEval::decodeInputs(const quint8 *report)
{
    const bool changed = std::memcmp(report, m_lastReport.constData(), size_t(m_model.reportSize)) != 0;
    if (m_windowMode) {
        if (changed)
            emitInputEvents(report);
        // In window mode the refresh request is used up without writing anything.
        m_refresh = false;
    } else if (changed || m_refresh) {
        writeInputs(report);
    }
    // Copied only after both paths have compared against the previous report, which they read from
    // m_lastReport.
    std::memcpy(m_lastReport.data(), report, size_t(m_model.reportSize));
}

void DevPanelEval::writeInputs(const quint8 *report)
{
    const auto *last = reinterpret_cast<const quint8 *>(m_lastReport.constData());
    for (int i = 0; i < m_model.inputCount; ++i) {
        const Input &in = m_model.inputs[i];
        VarNode *node = var(in.var);
        if (!node)
            continue;
        // A knob writes its byte as a signed step on each decode that writes and finds it
        // non-zero, e.g. 0xFE writes -2; a zero byte writes nothing.
        if (in.op == Step) {
            if (report[in.byte] != 0)
                node->setInt16(qint16(qint8(report[in.byte])));
            continue;
        }
        const bool now = bitOf(report, in.byte, in.bit);
        const bool before = bitOf(last, in.byte, in.bit);
        // Only edges write: 0 to 1 writes 1 for every key, 1 to 0 writes 3 for PressRelease only;
        // a key held through a refresh writes nothing.
        if (now && !before)
            node->setUInt8(1);
        else if (in.op == PressRelease && before && !now)
            node->setUInt8(3);
    }
}

void DevPanelEval::emitInputEvents(const quint8 *report)
{
    const auto *last = reinterpret_cast<const quint8 *>(m_lastReport.constData());
    // Pass 0 sends every key change, pass 1 every knob change, each in table order.
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < m_model.inputCount; ++i) {
            const Input &in = m_model.inputs[i];
            const bool knob = in.op == Step;
            if (knob != (pass == 1))
                continue;
            DevViewValue value;
            if (knob) {
                if (report[in.byte] == last[in.byte])
                    continue;
                // The knob's status is its new byte read as signed, not the difference from the
                // last one.
                value.status = qint8(report[in.byte]);
            } else {
                const bool now = bitOf(report, in.byte, in.bit);
                if (now == bitOf(last, in.byte, in.bit))
                    continue;
                value.status = now ? 1 : 0;
            }
            emit signalViewValue(knob ? PanelKnob : PanelPush, quint16(in.event), value);
        }
    }
}

// ---------------------------------------------------------------------------
// Outputs

bool DevPanelEval::buildOutputFrame(quint8 *lastSent)
{
    const int size = m_model.frameSize;
    auto *frame = reinterpret_cast<quint8 *>(m_frame.data());
    // Zeroed first because putBit only sets bits; a lamp that is not lit stays dark.
    std::memset(frame, 0, size_t(size));
    if (m_windowMode && m_testMode != m_model.modes.stop) {
        buildTestFrame(frame);
        // An unchanged test frame is neither sent nor reported.
        if (std::memcmp(frame, lastSent, size_t(size)) == 0)
            return false;
        // Compared before lastSent is overwritten, so the events show old against new.
        emitOutputChanges(lastSent, frame);
        std::memcpy(lastSent, frame, size_t(size));
        return true;
    }
    // The normal frame is always copied and sent, even when unchanged, and emits no lamp events.
    buildNormalFrame(frame);
    std::memcpy(lastSent, frame, size_t(size));
    return true;
}

bool DevPanelEval::lampLit(const Lamp &lamp) const
{
    VarNode *node = var(lamp.var);
    const quint8 value = node ? node->getUInt8() : 0;
    switch (lamp.rule) {
    case LitAt0: return value == 0;
    case LitAt1: return value == 1;
    case LitAt2: return value == 2;
    case NonZero: return value != 0;
    case LowBit: return (value & 1) != 0;
    // At 2 the lamp is steadily lit; at 1 it follows the blink phase.
    case Blink: return value == 2 || (value == 1 && m_blinkPhase);
    }
    return false;
}

void DevPanelEval::putBit(quint8 *frame, const Lamp &lamp, bool on) const
{
    if (on)
        frame[lamp.byte] = quint8(frame[lamp.byte] | (1u << lamp.bit));
}

void DevPanelEval::buildNormalFrame(quint8 *frame)
{
    // The phase flips at most once per build, so builds spaced wider than blinkMsecs slow the
    // blink; blinkMsecs of 0 or less freezes the phase.
    if (m_model.blinkMsecs > 0 && m_blinkTimer.elapsed() >= m_model.blinkMsecs) {
        m_blinkPhase = !m_blinkPhase;
        m_blinkTimer.restart();
    }
    for (int i = 0; i < m_model.lampCount; ++i) {
        const Lamp &lamp = m_model.lamps[i];
        if (groupEnabled(lamp.group))
            putBit(frame, lamp, lampLit(lamp));
    }
}

void DevPanelEval::buildTestFrame(quint8 *frame)
{
    const TestModes &modes = m_model.modes;
    if (m_testMode == modes.allOff) {
        // All off leaves the zeroed frame and resets the walk.
        m_walking = 0;
    } else if (m_testMode == modes.allOn) {
        // Sets every bit, including ones no lamp uses.
        std::memset(frame, 0xFF, size_t(m_model.frameSize));
    } else if (m_testMode == modes.walking) {
        m_walking += 1;
        // One lamp of each group after the other, then a dark span.
        QList<int> groupSizes;
        // Lamps per group, indexed by group number.
        for (int i = 0; i < m_model.lampCount; ++i) {
            const int g = m_model.lamps[i].group;
            if (g >= groupSizes.size())
                groupSizes.resize(g + 1, 0);
            groupSizes[g] += 1;
        }
        QList<int> position(groupSizes.size(), 0);
        for (int i = 0; i < m_model.lampCount; ++i) {
            const Lamp &lamp = m_model.lamps[i];
            // k is the lamp's place in its group, counted before the group check so disabled lamps
            // keep their places.
            const int k = position[lamp.group]++;
            if (!groupEnabled(lamp.group))
                continue;
            // E.g. walkSpan 2, group of 3: the cycle is 8 builds; b 0-1 lights lamp 0, 2-3 lamp 1,
            // 4-5 lamp 2, 6-7 stay dark.
            const int b = m_walking % (m_model.walkSpan * (groupSizes[lamp.group] + 1));
            putBit(frame, lamp, b >= m_model.walkSpan * k && b < m_model.walkSpan * (k + 1));
        }
    }
}

void DevPanelEval::emitOutputChanges(const quint8 *oldFrame, const quint8 *newFrame)
{
    for (int i = 0; i < m_model.lampCount; ++i) {
        const Lamp &lamp = m_model.lamps[i];
        if (!groupEnabled(lamp.group))
            continue;
        const bool now = bitOf(newFrame, lamp.byte, lamp.bit);
        if (now != bitOf(oldFrame, lamp.byte, lamp.bit)) {
            DevViewValue value;
            value.status = now ? 1 : 0;
            // The event number is the lamp's row in the table.
            emit signalViewValue(PanelLamp, quint16(i), value);
        }
    }
}

void DevPanelEval::emitText(quint16 index, const QString &text)
{
    emit signalViewText(PanelDisplay, index, text);
}

// ---------------------------------------------------------------------------
// Device-events script

void DevPanelEval::loadScripts()
{
    // The event script is read only when the config loaded.
    if (loadConfig())
        loadEventScript(store.getValue(EventScriptKey));
}

bool DevPanelEval::saveEventScript()
{
    // The script goes into the store before saving, so a failed save still leaves it there.
    store.setValue(EventScriptKey, getEventScript());
    const bool saved = saveConfig();
    if (saved)
        emit signalScriptResult(true, QStringLiteral("File saved: \"%1\"").arg(store.fileName));
    else
        emit signalScriptResult(false, QStringLiteral("#ERROR# when save file: \"%1\"").arg(store.fileName));
    return saved;
}
