/*
 * Implements the frame handling shared by layout-driven I/O boards. Each command's direction and
 * size come from the layout's FrameRow table, so read and write accept only commands listed there,
 * with the exact length. Reads serve the analog, input and encoder buffers held here and pass any
 * other readable command to readOwn; writes store each payload per command and count it. The
 * setters and getters take the guard, so a test thread can feed inputs and inspect written frames
 * while the link serves the protocol. control maps text verbs onto them before falling back to
 * controlOwn.
 */
#include "emulators/boards/IoBoardModel.h"

#include <QStringList>

#include <algorithm>

namespace {

bool toInt(const QString &text, int *value)
{
    bool ok = false;
    *value = text.toInt(&ok, 0);
    return ok;
}

} // namespace

IoBoardModel::IoBoardModel(const Layout &layout) : m_layout(layout)
{
    // Buffers are sized from the table, so a layout with no analog or input row gets empty buffers
    // and the setters ignore every index.
    m_analog = QByteArray(frameSize(layout.analogCommand), '\0');
    m_inputs = QByteArray(frameSize(layout.inputCommand), '\0');
    // One pending-step counter per byte of the encoder frame.
    for (int i = 0; i < encoderCount(); ++i)
        m_encoderSteps.append(0);
}

int IoBoardModel::frameSize(quint8 command, bool *isWrite) const
{
    // Linear search of the table in which the first row with the command wins; 0 means the command
    // is unknown. isWrite may be null.
    for (int i = 0; i < m_layout.frameCount; ++i) {
        const FrameRow &row = m_layout.frames[i];
        if (row.command == command) {
            if (isWrite)
                *isWrite = row.write;
            return row.size;
        }
    }
    return 0;
}

bool IoBoardModel::commandDirection(quint8 command, bool *isWrite) const
{
    return frameSize(command, isWrite) > 0;
}

bool IoBoardModel::read(quint8 command, int length, QByteArray *payload)
{
    bool write = false;
    // A length that differs from the table, or a command listed as a write, is refused.
    if (frameSize(command, &write) != length || write)
        return false;
    if (command == m_layout.analogCommand) {
        *payload = m_analog;
    } else if (command == m_layout.inputCommand) {
        *payload = m_inputs;
    } else if (command == m_layout.encoderCommand) {
        payload->fill('\0', length);
        // Each read sends at most one signed byte per encoder and keeps the rest. 300 pending
        // steps go out as 127, 127 and 46 over three reads, and -200 as -128 then -72.
        for (int i = 0; i < length; ++i) {
            const int sent = qBound(-128, m_encoderSteps[i], 127);
            (*payload)[i] = char(qint8(sent));
            m_encoderSteps[i] -= sent;
        }
    } else {
        return readOwn(command, payload);
    }
    return true;
}

bool IoBoardModel::carriesSteps(quint8 command) const
{
    // True only for the encoder command, and only while some encoder still has steps pending.
    return command == m_layout.encoderCommand
           && std::any_of(m_encoderSteps.cbegin(), m_encoderSteps.cend(), [](int steps) { return steps != 0; });
}

bool IoBoardModel::write(quint8 command, const QByteArray &payload)
{
    bool write = false;
    if (frameSize(command, &write) != payload.size() || !write)
        return false;
    // Every write command in the table is recorded, a model's own included, so frame() and
    // frameWrites() cover them all.
    m_frames.insert(command, payload);
    ++m_frameWrites[command];
    return true;
}

void IoBoardModel::setAnalog(int channel, quint16 value)
{
    auto lock = guard();
    if (channel < 0 || channel >= analogCount())
        return;
    // Channel n is little-endian at bytes 2n and 2n+1: channel 1 set to 0x0123 puts 0x23 in byte 2
    // and 0x01 in byte 3.
    m_analog[2 * channel] = char(value & 0xFF);
    m_analog[2 * channel + 1] = char(value >> 8);
}

void IoBoardModel::setInput(int bank, int port, bool level)
{
    auto lock = guard();
    if (bank < 0 || bank >= inputBanks() || port < 0 || port > 7)
        return;
    // Sets or clears bit port of the bank's byte and leaves the other ports as they were.
    quint8 b = quint8(m_inputs[bank]);
    b = level ? quint8(b | (1u << port)) : quint8(b & ~(1u << port));
    m_inputs[bank] = char(b);
}

void IoBoardModel::setInputBank(int bank, quint8 levels)
{
    auto lock = guard();
    if (bank >= 0 && bank < inputBanks())
        m_inputs[bank] = char(levels);
}

void IoBoardModel::addEncoderSteps(int encoder, int steps)
{
    auto lock = guard();
    if (encoder >= 0 && encoder < encoderCount())
        m_encoderSteps[encoder] += steps;
}

int IoBoardModel::pendingEncoderSteps(int encoder) const
{
    auto lock = guard();
    return encoder >= 0 && encoder < encoderCount() ? m_encoderSteps[encoder] : 0;
}

QByteArray IoBoardModel::frame(quint8 command) const
{
    auto lock = guard();
    return m_frames.value(command);
}

int IoBoardModel::frameWrites(quint8 command) const
{
    auto lock = guard();
    return m_frameWrites.value(command);
}

quint16 IoBoardModel::u16(const QByteArray &bytes, int at)
{
    // Out-of-range offsets read as 0 and the array is not touched.
    if (at < 0 || at + 1 >= bytes.size())
        return 0;
    return quint16(quint8(bytes[at]) | (quint8(bytes[at + 1]) << 8));
}

bool IoBoardModel::output(int bank, int port) const
{
    const QByteArray f = frame(m_layout.outputCommand);
    // False until an output frame of the full size has been written; bank b sits at byte
    // firstOutputBank + b.
    if (bank < 0 || bank >= outputBanks() || port < 0 || port > 7 || f.size() != frameSize(m_layout.outputCommand))
        return false;
    return (quint8(f[m_layout.firstOutputBank + bank]) >> port) & 1;
}

quint8 IoBoardModel::encoderType(int encoder) const
{
    const QByteArray f = frame(m_layout.typesCommand);
    // Byte 0 of the types frame is skipped, and a frame not yet written or too short gives type 0.
    if (encoder < 0 || 1 + encoder >= f.size())
        return 0;
    return quint8(f[1 + encoder]);
}

bool IoBoardModel::need(const QStringList &args, const QList<int> &numbers, int count, QString *error)
{
    // Needs exactly count numbers and no other argument, so a non-numeric argument fails: "analog
    // 2 x" yields one number and the error.
    if (numbers.size() == count && args.size() == count + 1)
        return true;
    *error = QStringLiteral("%1 takes %2 numbers").arg(args.value(0)).arg(count);
    return false;
}

QStringList IoBoardModel::controlHelp() const
{
    return {
        QStringLiteral("analog N VALUE        analog channel N (0-based) reads VALUE"),
        QStringLiteral("input B P 0|1         input port P of bank B (0-based)"),
        QStringLiteral("bank B HEXBYTE        all 8 inputs of bank B"),
        QStringLiteral("encoder N STEPS       add STEPS (signed) to encoder N"),
        QStringLiteral("outputs               the output frame as written (hex) and the ports that are on"),
        QStringLiteral("enctypes              the encoder-type frame as written (hex)"),
    };
}

bool IoBoardModel::control(const QStringList &args, QStringList *out, QString *error)
{
    const QString verb = args.value(0);
    QList<int> n;
    // Arguments are parsed with base 0, so "0x10" and "16" are equal; any that fail to parse are
    // left out of n.
    for (int i = 1; i < args.size(); ++i) {
        int v = 0;
        if (toInt(args[i], &v))
            n.append(v);
    }
    if (verb == QLatin1String("analog")) {
        if (need(args, n, 2, error))
            setAnalog(n[0], quint16(n[1]));
    } else if (verb == QLatin1String("input")) {
        if (need(args, n, 3, error))
            setInput(n[0], n[1], n[2] != 0);
    } else if (verb == QLatin1String("bank")) {
        bool ok = false;
        // The bank's levels are read as hex, one bit per port.
        const int levels = args.value(2).toInt(&ok, 16);
        if (args.size() == 3 && ok)
            setInputBank(args[1].toInt(), quint8(levels));
        else
            *error = QStringLiteral("bank B HEXBYTE");
    } else if (verb == QLatin1String("encoder")) {
        if (need(args, n, 2, error))
            addEncoderSteps(n[0], n[1]);
    } else if (verb == QLatin1String("outputs")) {
        const QByteArray f = frame(m_layout.outputCommand);
        out->append(QStringLiteral("outputs writes=%1 frame=%2")
                        .arg(frameWrites(m_layout.outputCommand))
                        .arg(QString::fromLatin1(f.toHex())));
        QStringList on;
        // Skipped when no output frame has been written. Each port that is on appears as
        // bank.port, such as 0.3.
        for (int b = 0; b < outputBanks() && !f.isEmpty(); ++b) {
            for (int p = 0; p < 8; ++p) {
                if (output(b, p))
                    on.append(QStringLiteral("%1.%2").arg(b).arg(p));
            }
        }
        out->append(QStringLiteral("on: ") + on.join(QLatin1Char(' ')));
    } else if (verb == QLatin1String("enctypes")) {
        out->append(QStringLiteral("enctypes ") + QString::fromLatin1(frame(m_layout.typesCommand).toHex()));
    } else {
        // Verbs not shared here go on to the model's own.
        return controlOwn(args, n, out, error);
    }
    return true;
}
