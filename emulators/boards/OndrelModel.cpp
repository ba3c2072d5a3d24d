/*
 * Gives the Ondrel board its frame table and layout for IoBoardModel, and serves two readable
 * blocks of its own through readOwn: the resource list and the hall-sensor block. The resource
 * list is built from kind:count pairs, either the defaults or text given to parseResources. The
 * stepper, servo, compass and pwm getters decode the frames the service last wrote. controlOwn
 * adds verbs that set resources and hall sensors and that print those decoded frames.
 */
#include "emulators/boards/OndrelModel.h"

#include "emulators/boards/BoardProtocol.h"

#include <QStringList>

#include <iterator>

using namespace BoardProtocol;
using namespace BoardProtocol::Ondrel;

namespace {

// The model's own commands (the settings blocks are served by the engine).
const IoBoardModel::FrameRow kFrames[] = {
    {CmdResources, false, ResourcesSize},
    {CmdAnalog, false, AnalogSize},
    {CmdInputs, false, InputsSize},
    {CmdEncoderTypes, true, EncoderTypesSize},
    {CmdEncoders, false, EncodersSize},
    {CmdOutputs, true, OutputsSize},
    {CmdSteppers, true, SteppersSize},
    {CmdServos, true, ServosSize},
    {CmdCompass, true, CompassSize},
    {CmdHall, false, HallSize},
    {CmdPwm, true, PwmSize},
};

// Parses with base 0, so "0x10" and "16" give the same value.
bool toInt(const QString &text, int *value)
{
    bool ok = false;
    *value = text.toInt(&ok, 0);
    return ok;
}

// Output bank b sits at byte 1 + b of the output frame.
const IoBoardModel::Layout kLayout = {kFrames, int(std::size(kFrames)), CmdAnalog, CmdInputs, CmdEncoders,
                                      CmdEncoderTypes, CmdOutputs, 1};

} // namespace

// The hall block starts all zero and the resources start with the default list.
OndrelModel::OndrelModel() : IoBoardModel(kLayout), m_resources(defaultResources()), m_hall(HallSize, '\0')
{
}

QByteArray OndrelModel::defaultResources()
{
    return resourcesFromPairs({{KindAnalog, 3}, {KindInputBanks, 2}, {KindEncoders, 4}, {KindOutputBanks, 1},
                               {KindSteppers, 1}, {KindServos, 1}, {KindCompass, 1}, {KindHall, 1},
                               {KindPwm, 2}, {KindTag, 1}, {KindEthLocal, 1}, {KindEthRemote, 1}});
}

QByteArray OndrelModel::resourcesFromPairs(const QList<QPair<int, int>> &pairs)
{
    QByteArray d(ResourcesSize, '\0');
    // Each kind goes to byte 2i and its count to 2i+1. Pairs beyond ResourcePairs are dropped and
    // unused bytes stay zero.
    for (int i = 0; i < pairs.size() && i < ResourcePairs; ++i) {
        d[2 * i] = char(pairs[i].first);
        d[2 * i + 1] = char(pairs[i].second);
    }
    return d;
}

bool OndrelModel::parseResources(const QString &text, QByteArray *descriptor, QString *error)
{
    QList<QPair<int, int>> pairs;
    // Empty items are skipped, so "4:3,,5:2" and a trailing comma are accepted. Each kind and
    // count must lie in 0..255.
    const QStringList items = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (items.size() > ResourcePairs) {
        *error = QStringLiteral("at most %1 pairs").arg(ResourcePairs);
        return false;
    }
    for (const QString &item : items) {
        const QStringList kv = item.trimmed().split(QLatin1Char(':'));
        int kind = 0, count = 0;
        if (kv.size() != 2 || !toInt(kv[0], &kind) || !toInt(kv[1], &count) || kind < 0 || kind > 255
            || count < 0 || count > 255) {
            *error = QStringLiteral("bad resource pair '%1' (kind:count)").arg(item);
            return false;
        }
        pairs.append({kind, count});
    }
    *descriptor = resourcesFromPairs(pairs);
    return true;
}

QString OndrelModel::name() const
{
    return QStringLiteral("Ondrel");
}

bool OndrelModel::readOwn(quint8 command, QByteArray *payload)
{
    if (command == CmdResources)
        *payload = m_resources;
    else if (command == CmdHall)
        *payload = m_hall;
    else
        return false;
    return true;
}

void OndrelModel::setResources(const QByteArray &descriptor)
{
    auto lock = guard();
    // Longer descriptors are cut and shorter ones padded with zeros, so the block always has
    // ResourcesSize bytes.
    m_resources = descriptor.left(ResourcesSize);
    m_resources.resize(ResourcesSize, '\0');
}

QByteArray OndrelModel::resources() const
{
    auto lock = guard();
    return m_resources;
}

void OndrelModel::setHall(int sensor, quint8 status, quint16 value)
{
    auto lock = guard();
    if (sensor < 0 || sensor >= MaxHall)
        return;
    // Status goes to byte sensor and the value, little-endian, to byte 16 + 2*sensor. Sensor 1
    // with value 0x1234 puts the status in byte 1, 0x34 in byte 18 and 0x12 in byte 19.
    m_hall[sensor] = char(status);
    m_hall[16 + 2 * sensor] = char(value & 0xFF);
    m_hall[16 + 2 * sensor + 1] = char(value >> 8);
}

OndrelModel::Stepper OndrelModel::stepper(int index) const
{
    const QByteArray f = frame(CmdSteppers);
    Stepper s;
    // Until a full steppers frame has been written, or for an index out of range, the default
    // Stepper is returned.
    if (index < 0 || index >= MaxSteppers || f.size() != SteppersSize)
        return s;
    // Each stepper takes 5 bytes. The first holds the mode in bits 0-1 and then continuous,
    // active-on-stop and emergency stop in bits 2 to 4; the delay is a u16 at +1 and the count a
    // signed value at +3.
    const quint8 b0 = quint8(f[5 * index]);
    s.mode = b0 & 0x03;
    s.continuous = b0 & 0x04;
    s.activeOnStop = b0 & 0x08;
    s.emergencyStop = b0 & 0x10;
    s.delayMs = u16(f, 5 * index + 1);
    s.count = qint16(u16(f, 5 * index + 3));
    return s;
}

OndrelModel::Servo OndrelModel::servo(int index) const
{
    const QByteArray f = frame(CmdServos);
    Servo s;
    if (index < 0 || index >= MaxServos || f.size() != ServosSize)
        return s;
    // Each servo takes 5 bytes: the mode in the low nibble of the first, a signed position at +1
    // and the step at +3.
    s.mode = quint8(f[5 * index]) & 0x0F;
    s.position = qint16(u16(f, 5 * index + 1));
    s.step = u16(f, 5 * index + 3);
    return s;
}

OndrelModel::Compass OndrelModel::compass(int index) const
{
    const QByteArray f = frame(CmdCompass);
    Compass c;
    if (index < 0 || index >= MaxCompass || f.size() != CompassSize)
        return c;
    // Each compass takes 3 bytes: the backlight in bit 0 of the first and the angle at +1.
    c.backlight = quint8(f[3 * index]) & 1;
    c.angle = u16(f, 3 * index + 1);
    return c;
}

quint16 OndrelModel::pwm(int channel) const
{
    const QByteArray f = frame(CmdPwm);
    if (channel < 0 || channel >= MaxPwm || f.size() != PwmSize)
        return 0;
    // Two bytes per channel, little-endian.
    return u16(f, 2 * channel);
}

QStringList OndrelModel::controlHelp() const
{
    return QStringList{QStringLiteral("resources K:C,...     set the resource list (e.g. 4:3,5:2,0:0)"),
                       QStringLiteral("hall N STATUS VALUE   hall sensor N")} +
           IoBoardModel::controlHelp() +
           QStringList{QStringLiteral("steppers | servos | compass | pwm   decoded frames as written")};
}

bool OndrelModel::controlOwn(const QStringList &args, QList<int> n, QStringList *out, QString *error)
{
    const QString verb = args.value(0);
    if (verb == QLatin1String("resources")) {
        QByteArray d;
        // The remaining arguments are joined with commas, so "resources 4:3 5:2" equals "resources
        // 4:3,5:2". A parse failure leaves the error set and still counts as handled.
        if (!parseResources(args.mid(1).join(QLatin1Char(',')), &d, error))
            return true;
        setResources(d);
    } else if (verb == QLatin1String("hall")) {
        if (need(args, n, 3, error))
            setHall(n[0], quint8(n[1]), quint16(n[2]));
    } else if (verb == QLatin1String("steppers")) {
        // Nothing is printed until a steppers frame has been written; servos and compass behave
        // the same way.
        for (int i = 0; i < MaxSteppers && !frame(CmdSteppers).isEmpty(); ++i) {
            const Stepper s = stepper(i);
            out->append(QStringLiteral("stepper %1 mode=%2 continuous=%3 active_on_stop=%4 emergency_stop=%5 delay_ms=%6 count=%7")
                            .arg(i).arg(s.mode).arg(int(s.continuous)).arg(int(s.activeOnStop))
                            .arg(int(s.emergencyStop)).arg(s.delayMs).arg(s.count));
        }
    } else if (verb == QLatin1String("servos")) {
        for (int i = 0; i < MaxServos && !frame(CmdServos).isEmpty(); ++i) {
            const Servo s = servo(i);
            out->append(QStringLiteral("servo %1 mode=%2 position=%3 step=%4").arg(i).arg(s.mode)
                            .arg(s.position).arg(s.step));
        }
    } else if (verb == QLatin1String("compass")) {
        if (!frame(CmdCompass).isEmpty()) {
            const Compass c = compass();
            out->append(QStringLiteral("compass 0 backlight=%1 angle=%2").arg(int(c.backlight)).arg(c.angle));
        }
    } else if (verb == QLatin1String("pwm")) {
        QStringList values;
        // With no PWM frame yet, the line is just "pwm " with no values.
        for (int i = 0; i < MaxPwm && !frame(CmdPwm).isEmpty(); ++i)
            values.append(QString::number(pwm(i)));
        out->append(QStringLiteral("pwm ") + values.join(QLatin1Char(' ')));
    } else {
        return false;
    }
    return true;
}
