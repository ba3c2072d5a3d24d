/*
 * Emulates the two test boards, each driven by a fixed command table that gives every command a
 * direction and an exact payload size. read and write first look the command up there, and they
 * refuse it when it is unknown, goes the other way or has a different length. Reads return the
 * analog and input bytes or drain the pending encoder steps. Writes keep the latest payload for
 * each command and count it. The setters and getters take guard(), but read and write do not take
 * it themselves, and the control verbs go through the same setters.
 */
#include "emulators/boards/ProbeModel.h"

namespace {

enum ProbeCommand : quint8 { CmdAnalog = 40, CmdInputs = 41, CmdTypes = 42, CmdSteps = 43, CmdOutputs = 44 };
enum PanelCommand : quint8 { CmdReport = 30, CmdFrame = 31 };

// One row of a command table: write is true when the service sends the payload, and size is the
// only payload length that read and write accept.
struct Frame
{
    quint8 command;
    bool write;
    int size;
};

const Frame ProbeFrames[] = {
    {CmdAnalog, false, 8}, {CmdInputs, false, 2}, {CmdTypes, true, 5}, {CmdSteps, false, 4}, {CmdOutputs, true, 2},
};
const Frame PanelFrames[] = {{CmdReport, false, 2}, {CmdFrame, true, 5}};

// Linear search over one board's table, with N deduced from the array; returns nullptr for a
// command the board does not have.
template <int N> const Frame *frameOf(const Frame (&frames)[N], quint8 command)
{
    for (const Frame &f : frames)
        if (f.command == command)
            return &f;
    return nullptr;
}

// Parses every argument after the verb with base 0, so "0x10" gives 16; an argument that does not
// parse becomes 0 rather than an error.
QList<int> numbers(const QStringList &args)
{
    QList<int> n;
    for (int i = 1; i < args.size(); ++i)
        n << args[i].toInt(nullptr, 0);
    return n;
}

} // namespace

// *isWrite is only written for a known command; on false it keeps whatever the caller had.
bool ProbeModel::commandDirection(quint8 command, bool *isWrite) const
{
    const Frame *f = frameOf(ProbeFrames, command);
    if (f)
        *isWrite = f->write;
    return f != nullptr;
}

// Only read-direction frames of the exact table length get past this check, so the switch never
// sees the two write commands.
bool ProbeModel::read(quint8 command, int length, QByteArray *payload)
{
    const Frame *f = frameOf(ProbeFrames, command);
    if (!f || f->write || f->size != length)
        return false;
    switch (command) {
    case CmdAnalog: *payload = m_analog; return true;
    case CmdInputs: *payload = m_inputs; return true;
    // Each pending count is clamped to a signed byte, and only what was sent is subtracted: 300
    // pending goes out as 127, 127, 46 over three reads, and -5 goes out as -5 and then 0.
    case CmdSteps:
        // fill with a size also resizes the payload to 4 bytes, which the indexed stores below
        // depend on.
        payload->fill('\0', Encoders);
        for (int i = 0; i < Encoders; ++i) {
            const int sent = qBound(-128, m_steps[i], 127);
            (*payload)[i] = char(qint8(sent));
            m_steps[i] -= sent;
        }
        return true;
    default: return false;
    }
}

// A frame of the wrong size is refused and leaves the previously stored frame and its count
// unchanged.
bool ProbeModel::write(quint8 command, const QByteArray &payload)
{
    const Frame *f = frameOf(ProbeFrames, command);
    if (!f || !f->write || f->size != payload.size())
        return false;
    m_frames.insert(command, payload);
    ++m_writes[command];
    return true;
}

// Little-endian, two bytes per channel: channel 1 with 0x1234 sets byte 2 to 0x34 and byte 3 to
// 0x12; other channels are ignored.
void ProbeModel::setAnalog(int channel, quint16 value)
{
    auto lock = guard();
    if (channel < 0 || channel >= 4)
        return;
    m_analog[2 * channel] = char(value & 0xFF);
    m_analog[2 * channel + 1] = char(value >> 8);
}

// Port 3 is bit 0x08 of the bank byte; the other bits keep their state, and a bad bank or port
// does nothing.
void ProbeModel::setInput(int bank, int port, bool level)
{
    auto lock = guard();
    if (bank < 0 || bank >= m_inputs.size() || port < 0 || port > 7)
        return;
    const quint8 bit = quint8(1u << port);
    m_inputs[bank] = char(level ? (quint8(m_inputs[bank]) | bit) : (quint8(m_inputs[bank]) & ~bit));
}

void ProbeModel::addEncoderSteps(int encoder, int steps)
{
    auto lock = guard();
    if (encoder >= 0 && encoder < Encoders)
        m_steps[encoder] += steps;
}

// What read has not sent yet, after clamping; 0 for an unknown encoder.
int ProbeModel::pendingEncoderSteps(int encoder) const
{
    auto lock = guard();
    return encoder >= 0 && encoder < Encoders ? m_steps[encoder] : 0;
}

// Empty until the first accepted outputs write.
QByteArray ProbeModel::outputFrame() const
{
    auto lock = guard();
    return m_frames.value(CmdOutputs);
}

// Port N is bit N of byte 1 and byte 0 is not looked at; every port reads false before the first
// write.
bool ProbeModel::output(int port) const
{
    const QByteArray f = outputFrame();
    return f.size() == 2 && port >= 0 && port < 8 && ((quint8(f[1]) >> port) & 1);
}

// Encoder N is byte 1 + N of the 5-byte types frame, so encoder 3 is byte 4; gives 0 before any
// write or for an index out of range.
quint8 ProbeModel::encoderType(int encoder) const
{
    auto lock = guard();
    const QByteArray f = m_frames.value(CmdTypes);
    return encoder >= 0 && 1 + encoder < f.size() ? quint8(f[1 + encoder]) : 0;
}

int ProbeModel::frameWrites(quint8 command) const
{
    auto lock = guard();
    return m_writes.value(command);
}

// Returns false only for a verb this board lacks. A known verb with the wrong number of arguments
// sets *error and still returns true. Values out of range are dropped by the setters without an
// error, so "analog 7 100" succeeds and changes nothing.
bool ProbeModel::control(const QStringList &args, QStringList *out, QString *error)
{
    const QString verb = args.value(0);
    const QList<int> n = numbers(args);
    if (verb == QLatin1String("analog") && n.size() == 2)
        setAnalog(n[0], quint16(n[1]));
    else if (verb == QLatin1String("input") && n.size() == 3)
        setInput(n[0], n[1], n[2] != 0);
    else if (verb == QLatin1String("encoder") && n.size() == 2)
        addEncoderSteps(n[0], n[1]);
    else if (verb == QLatin1String("outputs") && n.isEmpty())
        out->append(QStringLiteral("outputs %1").arg(QString::fromLatin1(outputFrame().toHex())));
    else if (verb == QLatin1String("analog") || verb == QLatin1String("input") || verb == QLatin1String("encoder") ||
             verb == QLatin1String("outputs"))
        *error = QStringLiteral("%1: wrong arguments").arg(verb);
    else
        return false;
    return true;
}

QStringList ProbeModel::controlHelp() const
{
    return {QStringLiteral("analog N VALUE        analog channel N (0-3) reads VALUE"),
            QStringLiteral("input B P 0|1         input bank B, port P"),
            QStringLiteral("encoder N STEPS       steps for encoder N"),
            QStringLiteral("outputs               the output frame last written")};
}

bool ProbePanelModel::commandDirection(quint8 command, bool *isWrite) const
{
    const Frame *f = frameOf(PanelFrames, command);
    if (f)
        *isWrite = f->write;
    return f != nullptr;
}

// CmdReport is the only read frame, so it is the only command that reaches this point. The keys
// stay until they are set again, but the knob resets to 0 after each read, so one turn is reported
// once.
bool ProbePanelModel::read(quint8 command, int length, QByteArray *payload)
{
    const Frame *f = frameOf(PanelFrames, command);
    if (!f || f->write || f->size != length)
        return false;
    *payload = QByteArray(1, char(m_keys)) + QByteArray(1, char(m_knob));
    m_knob = 0;
    return true;
}

// Keeps only the latest frame, while m_writes counts every accepted write.
bool ProbePanelModel::write(quint8 command, const QByteArray &payload)
{
    const Frame *f = frameOf(PanelFrames, command);
    if (!f || !f->write || f->size != payload.size())
        return false;
    m_frame = payload;
    ++m_writes;
    return true;
}

void ProbePanelModel::setKeys(quint8 keys)
{
    auto lock = guard();
    m_keys = keys;
}

// Replaces the pending value rather than adding to it, so two turns before one read report only
// the second.
void ProbePanelModel::turnKnob(qint8 steps)
{
    auto lock = guard();
    m_knob = steps;
}

QByteArray ProbePanelModel::frame() const
{
    auto lock = guard();
    return m_frame;
}

int ProbePanelModel::frameWrites() const
{
    auto lock = guard();
    return m_writes;
}

// Values are cast without a range check: "knob 200" reports -56, and "keys 0x1FF" sets 0xFF.
bool ProbePanelModel::control(const QStringList &args, QStringList *out, QString *error)
{
    const QString verb = args.value(0);
    const QList<int> n = numbers(args);
    if (verb == QLatin1String("keys") && n.size() == 1)
        setKeys(quint8(n[0]));
    else if (verb == QLatin1String("knob") && n.size() == 1)
        turnKnob(qint8(n[0]));
    else if (verb == QLatin1String("frame") && n.isEmpty())
        out->append(QStringLiteral("frame %1").arg(QString::fromLatin1(frame().toHex())));
    else if (verb == QLatin1String("keys") || verb == QLatin1String("knob") || verb == QLatin1String("frame"))
        *error = QStringLiteral("%1: wrong arguments").arg(verb);
    else
        return false;
    return true;
}

QStringList ProbePanelModel::controlHelp() const
{
    return {QStringLiteral("keys BITS             the keys of report byte 0"),
            QStringLiteral("knob STEPS            steps of the knob, reported once"),
            QStringLiteral("frame                 the output frame last written")};
}
