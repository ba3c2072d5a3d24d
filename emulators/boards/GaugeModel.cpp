/*
 * Emulates a gauge board's two data blocks, the RS-485 block and the frame, which read and write
 * handle whole. The command and the length must both match exactly, otherwise read and write
 * return false. The accessors and the control verbs gauge, setframe and rs485 take the model's
 * guard, so a test can inspect or replace the frame and see how often the service wrote it.
 */
#include "emulators/boards/GaugeModel.h"

#include "emulators/boards/BoardProtocol.h"

#include <QStringList>

using namespace BoardProtocol;
using namespace BoardProtocol::Gauge;

namespace {

// Little-endian 16-bit value from bytes at and at+1, with no range check, so callers must keep
// at+1 inside b.
quint16 u16(const QByteArray &b, int at)
{
    return quint16(quint8(b[at]) | (quint8(b[at + 1]) << 8));
}

} // namespace

GaugeModel::GaugeModel(quint16 model, quint8 busAddress) : m_model(model)
{
    // Byte 0 is set to 1 and byte 1 to the bus address; every other byte starts at zero.
    m_rs485 = QByteArray(Rs485Size, '\0');
    m_rs485[0] = 1;
    m_rs485[1] = char(busAddress);
    // Distinct bytes where the service must send back what the board reported.
    m_frame = twoShafts() ? QByteArray::fromHex("00000000a55a0fc3") : QByteArray::fromHex("00005af3");
}

QString GaugeModel::name() const
{
    return twoShafts() ? QStringLiteral("Quelt") : QStringLiteral("Brimmet");
}

int GaugeModel::frameSize() const
{
    return twoShafts() ? QueltFrameSize : BrimmetFrameSize;
}

bool GaugeModel::commandDirection(quint8 command, bool *isWrite) const
{
    switch (command) {
    case CmdRs485Read:
    case CmdFrameRead:
        *isWrite = false;
        return true;
    case CmdRs485Write:
    case CmdFrameWrite:
        *isWrite = true;
        return true;
    default:
        return false;
    }
}

bool GaugeModel::read(quint8 command, int length, QByteArray *payload)
{
    // A read returns the whole block only for the exact length, so a Quelt frame read with the
    // Brimmet length is refused.
    if (command == CmdRs485Read && length == Rs485Size) {
        *payload = m_rs485;
        return true;
    }
    if (command == CmdFrameRead && length == frameSize()) {
        *payload = m_frame;
        return true;
    }
    return false;
}

bool GaugeModel::write(quint8 command, const QByteArray &payload)
{
    if (command == CmdRs485Write && payload.size() == Rs485Size) {
        m_rs485 = payload;
        return true;
    }
    if (command == CmdFrameWrite && payload.size() == frameSize()) {
        m_frame = payload;
        // Counts only accepted frame writes; RS-485 writes are not counted.
        ++m_frameWrites;
        return true;
    }
    return false;
}

void GaugeModel::setFrame(const QByteArray &frame)
{
    auto lock = guard();
    // A frame of any other size is ignored without notice, so the stored frame keeps its size.
    if (frame.size() == frameSize())
        m_frame = frame;
}

QByteArray GaugeModel::frame() const
{
    auto lock = guard();
    return m_frame;
}

int GaugeModel::frameWrites() const
{
    auto lock = guard();
    return m_frameWrites;
}

QByteArray GaugeModel::rs485() const
{
    auto lock = guard();
    return m_rs485;
}

QString GaugeModel::describeFrame() const
{
    auto lock = guard();
    const QByteArray &f = m_frame;
    QString text;
    // For Quelt, the outer and inner shafts are u16 at bytes 0 and 2 and the lamps are bits 4 and
    // 5 of byte 6, so byte 6 of 0x30 gives lamp1=1 lamp2=1. For Brimmet, the position is at byte 0
    // and the lamps are bits 2 and 3 of byte 3.
    if (twoShafts()) {
        text = QStringLiteral("outer=%1 inner=%2 lamp1=%3 lamp2=%4")
                   .arg(u16(f, 0)).arg(u16(f, 2)).arg((quint8(f[6]) >> 4) & 1).arg((quint8(f[6]) >> 5) & 1);
    } else {
        text = QStringLiteral("position=%1 lamp1=%2 lamp2=%3")
                   .arg(u16(f, 0)).arg((quint8(f[3]) >> 2) & 1).arg((quint8(f[3]) >> 3) & 1);
    }
    return text + QStringLiteral(" writes=%1 frame=%2").arg(m_frameWrites).arg(QString::fromLatin1(f.toHex()));
}

QStringList GaugeModel::controlHelp() const
{
    return {
        QStringLiteral("gauge                 the frame: positions, lamps, writes so far and its bytes"),
        QStringLiteral("setframe HEX          the frame the board reports"),
        QStringLiteral("rs485                 the RS-485 block (enabled, address) as hex"),
    };
}

bool GaugeModel::control(const QStringList &args, QStringList *out, QString *error)
{
    const QString verb = args.value(0);
    if (verb == QLatin1String("gauge")) {
        out->append(describeFrame());
    } else if (verb == QLatin1String("setframe")) {
        const QByteArray bytes = QByteArray::fromHex(args.value(1).toLatin1());
        // A wrong length sets the error, but the verb still counts as handled and true is
        // returned.
        if (bytes.size() != frameSize())
            *error = QStringLiteral("the frame is %1 bytes").arg(frameSize());
        else
            setFrame(bytes);
    } else if (verb == QLatin1String("rs485")) {
        out->append(QString::fromLatin1(rs485().toHex()));
    } else {
        // Unknown verbs return false so the caller can try others.
        return false;
    }
    return true;
}
