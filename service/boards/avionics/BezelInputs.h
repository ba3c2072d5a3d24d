#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <vector>

// What the avionics bezels' input reports are made of, and the one place that
// turns a control of a report into a variable write or a window event. The
// models' tables name their variables; the decoders run on the board's thread.
namespace Bezel {

enum class Op : quint8 {
    Step,          // a knob: the signed byte's steps, nothing when 0
    StepAccel,     // a knob through the bezel's encoder accelerator
    Press,         // a key: 1 when it goes down
    PressRelease,  // a hold key: 1 when it goes down, 3 when it comes up
    Level,         // a switch: its new level when it changes
};

inline bool isKnob(Op op) { return op == Op::Step || op == Op::StepAccel; }

// One control of a report as a model's table gives it.
struct ControlRow
{
    quint8 byte;
    quint8 bit;            // keys and switches only
    Op op;
    const char *variable;  // the name after the model's prefix; nullptr: no variable
    int event;             // the control's number in the window
};

// A control resolved to its variable handle index (-1: writes nothing).
struct Control
{
    quint8 byte;
    quint8 bit;
    Op op;
    int var;
    int event;
};

// Where decoded inputs go: variable writes by handle index, or, with a window
// attached, the window's events.
class Sink
{
public:
    virtual ~Sink() = default;
    // A knob's steps: they add to steps not yet sent, so none is lost.
    virtual void writeSteps(int var, int steps) = 0;
    virtual void writeKey(int var, quint8 value) = 0;
    virtual void keyEvent(int event, int level) = 0;
    virtual void knobEvent(int event, int steps) = 0;
};

// The handle index of a name in a model's list, -1 when it is not there.
int indexOf(const std::vector<QByteArray> &names, const char *name);
// The names as C texts, for the panel base; they live as long as `names`.
std::vector<const char *> pointersTo(const std::vector<QByteArray> &names);
// Resolves table rows against the model's names, with `prefix` put before each
// row's variable.
QList<Control> resolve(const ControlRow *rows, int count, const std::vector<QByteArray> &names,
                       const QByteArray &prefix = QByteArray());

inline bool bitOf(const quint8 *bytes, int byte, int bit) { return (bytes[byte] >> bit) & 1; }
inline int stepsOf(const quint8 *bytes, int byte) { return int(qint8(bytes[byte])); }
inline bool differs(const quint8 *a, const quint8 *b, int from, int to)
{
    for (int i = from; i <= to; ++i) {
        if (a[i] != b[i])
            return true;
    }
    return false;
}

// Writes one key or switch against the last report; knobs are the caller's.
void writeKey(const Control &c, const quint8 *report, const quint8 *last, Sink &sink);
// The key's window event when its bit changed (or `force`).
void keyEvent(const Control &c, const quint8 *report, const quint8 *last, Sink &sink, bool force = false);

// A one-unit bezel (Dravel, Sornet): every control written in one fixed order,
// and reported to a window in another.
struct UnitModel
{
    int reportSize;
    std::vector<QByteArray> names;   // full variable names in handle order
    QList<Control> writes;           // in the order the writes go out
    QList<Control> events;           // in the order the window hears of them
    bool knobEventOnChange;          // a knob reports a changed byte (0 too), else every non-zero one
};

// Writes the whole report against the last one: edges of the keys, the steps of every knob.
void decodeUnit(const UnitModel &model, const quint8 *report, const quint8 *last, Sink &sink);
// The window's events when the report changed.
void unitEvents(const UnitModel &model, const quint8 *report, const quint8 *last, Sink &sink);

} // namespace Bezel
