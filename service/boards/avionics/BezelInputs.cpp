/*
 * Resolves the bezels' table rows into controls, and decodes reports against the previous one.
 * resolve looks up each row's variable name in the model's list once. decodeUnit writes key edges
 * and non-zero knob steps to the sink's variables. unitEvents sends the window its key and knob
 * events once any byte has changed.
 */
#include "service/boards/avionics/BezelInputs.h"

namespace Bezel {

int indexOf(const std::vector<QByteArray> &names, const char *name)
{
    // A linear search with exact byte comparison; with duplicate names the first one wins.
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name)
            return int(i);
    }
    return -1;
}

std::vector<const char *> pointersTo(const std::vector<QByteArray> &names)
{
    std::vector<const char *> out;
    for (const QByteArray &n : names)
        out.push_back(n.constData());
    return out;
}

QList<Control> resolve(const ControlRow *rows, int count, const std::vector<QByteArray> &names,
                       const QByteArray &prefix)
{
    QList<Control> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        const ControlRow &r = rows[i];
        const int var = r.variable ? indexOf(names, (prefix + r.variable).constData()) : -1;
        // Debug builds stop on a named variable missing from the list; release builds keep -1,
        // which writes nothing.
        Q_ASSERT(!r.variable || var >= 0);
        out.append({r.byte, r.bit, r.op, var, r.event});
    }
    return out;
}

void writeKey(const Control &c, const quint8 *report, const quint8 *last, Sink &sink)
{
    if (c.var < 0)
        return;
    const bool now = bitOf(report, c.byte, c.bit);
    const bool before = bitOf(last, c.byte, c.bit);
    // Only edges write, so a key held across reports writes once.
    if (now == before)
        return;
    // Press writes 1 on the down edge only; PressRelease writes 1 down and 3 up; Level writes 1 or
    // 0. Knob ops reach the default case and write nothing here.
    switch (c.op) {
    case Op::Press:
        if (now)
            sink.writeKey(c.var, 1);
        break;
    case Op::PressRelease:
        sink.writeKey(c.var, now ? 1 : 3);
        break;
    case Op::Level:
        sink.writeKey(c.var, now ? 1 : 0);
        break;
    default:
        break;
    }
}

void keyEvent(const Control &c, const quint8 *report, const quint8 *last, Sink &sink, bool force)
{
    const bool now = bitOf(report, c.byte, c.bit);
    // With force, the key's current level is sent even when its bit did not change.
    if (force || now != bitOf(last, c.byte, c.bit))
        sink.keyEvent(c.event, now ? 1 : 0);
}

void decodeUnit(const UnitModel &model, const quint8 *report, const quint8 *last, Sink &sink)
{
    for (const Control &c : model.writes) {
        if (!isKnob(c.op))
            writeKey(c, report, last, sink);
        else if (c.var >= 0 && stepsOf(report, c.byte) != 0)
            sink.writeSteps(c.var, stepsOf(report, c.byte));
    }
}

void unitEvents(const UnitModel &model, const quint8 *report, const quint8 *last, Sink &sink)
{
    // Compares bytes 0 to reportSize - 1, so an identical report sends no events at all.
    if (!differs(report, last, 0, model.reportSize - 1))
        return;
    for (const Control &c : model.events) {
        if (!isKnob(c.op)) {
            keyEvent(c, report, last, sink);
            continue;
        }
        // With knobEventOnChange, any change of the byte reports, including a return to 0 (steps
        // 0). Otherwise every non-zero byte reports, even a repeat of the last value.
        const bool changed = model.knobEventOnChange ? report[c.byte] != last[c.byte] : report[c.byte] != 0;
        if (changed)
            sink.knobEvent(c.event, stepsOf(report, c.byte));
    }
}

} // namespace Bezel
