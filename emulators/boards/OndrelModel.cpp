#include "emulators/boards/OndrelModel.h"

#include "emulators/boards/BoardProtocol.h"

#include <QStringList>

using namespace BoardProtocol;
using namespace BoardProtocol::Ondrel;

namespace {

struct FrameRow
{
    quint8 command;
    bool write;
    int size;
};

// The model's own commands (the settings blocks are served by the engine).
const FrameRow kFrames[] = {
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

bool toInt(const QString &text, int *value)
{
    bool ok = false;
    *value = text.toInt(&ok, 0);
    return ok;
}

} // namespace

OndrelModel::OndrelModel()
    : m_resources(defaultResources()), m_analog(AnalogSize, '\0'), m_inputs(InputsSize, '\0'),
      m_hall(HallSize, '\0')
{
    for (int i = 0; i < MaxEncoders; ++i)
        m_encoderSteps.append(0);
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
    for (int i = 0; i < pairs.size() && i < ResourcePairs; ++i) {
        d[2 * i] = char(pairs[i].first);
        d[2 * i + 1] = char(pairs[i].second);
    }
    return d;
}

bool OndrelModel::parseResources(const QString &text, QByteArray *descriptor, QString *error)
{
    QList<QPair<int, int>> pairs;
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

int OndrelModel::frameSize(quint8 command, bool *isWrite)
{
    for (const FrameRow &row : kFrames) {
        if (row.command == command) {
            *isWrite = row.write;
            return row.size;
        }
    }
    return 0;
}

bool OndrelModel::commandDirection(quint8 command, bool *isWrite) const
{
    return frameSize(command, isWrite) > 0;
}

bool OndrelModel::read(quint8 command, int length, QByteArray *payload)
{
    bool write = false;
    if (frameSize(command, &write) != length || write)
        return false;
    switch (command) {
    case CmdResources:
        *payload = m_resources;
        return true;
    case CmdAnalog:
        *payload = m_analog;
        return true;
    case CmdInputs:
        *payload = m_inputs;
        return true;
    case CmdHall:
        *payload = m_hall;
        return true;
    case CmdEncoders:
        payload->fill('\0', EncodersSize);
        for (int i = 0; i < EncodersSize; ++i) {
            const int sent = qBound(-128, m_encoderSteps[i], 127);
            (*payload)[i] = char(qint8(sent));
            m_encoderSteps[i] -= sent;
        }
        return true;
    default:
        return false;
    }
}

bool OndrelModel::write(quint8 command, const QByteArray &payload)
{
    bool write = false;
    if (frameSize(command, &write) != payload.size() || !write)
        return false;
    m_frames.insert(command, payload);
    ++m_frameWrites[command];
    return true;
}

void OndrelModel::setResources(const QByteArray &descriptor)
{
    auto lock = guard();
    m_resources = descriptor.left(ResourcesSize);
    m_resources.resize(ResourcesSize, '\0');
}

QByteArray OndrelModel::resources() const
{
    auto lock = guard();
    return m_resources;
}

void OndrelModel::setAnalog(int channel, quint16 value)
{
    auto lock = guard();
    if (channel < 0 || channel >= MaxAnalog)
        return;
    m_analog[2 * channel] = char(value & 0xFF);
    m_analog[2 * channel + 1] = char(value >> 8);
}

void OndrelModel::setInput(int bank, int port, bool level)
{
    auto lock = guard();
    if (bank < 0 || bank >= MaxInputBanks || port < 0 || port > 7)
        return;
    quint8 b = quint8(m_inputs[bank]);
    b = level ? quint8(b | (1u << port)) : quint8(b & ~(1u << port));
    m_inputs[bank] = char(b);
}

void OndrelModel::setInputBank(int bank, quint8 levels)
{
    auto lock = guard();
    if (bank >= 0 && bank < MaxInputBanks)
        m_inputs[bank] = char(levels);
}

void OndrelModel::addEncoderSteps(int encoder, int steps)
{
    auto lock = guard();
    if (encoder >= 0 && encoder < MaxEncoders)
        m_encoderSteps[encoder] += steps;
}

int OndrelModel::pendingEncoderSteps(int encoder) const
{
    auto lock = guard();
    return encoder >= 0 && encoder < MaxEncoders ? m_encoderSteps[encoder] : 0;
}

void OndrelModel::setHall(int sensor, quint8 status, quint16 value)
{
    auto lock = guard();
    if (sensor < 0 || sensor >= MaxHall)
        return;
    m_hall[sensor] = char(status);
    m_hall[16 + 2 * sensor] = char(value & 0xFF);
    m_hall[16 + 2 * sensor + 1] = char(value >> 8);
}

QByteArray OndrelModel::frame(quint8 command) const
{
    auto lock = guard();
    return m_frames.value(command);
}

int OndrelModel::frameWrites(quint8 command) const
{
    auto lock = guard();
    return m_frameWrites.value(command);
}

quint16 OndrelModel::u16(const QByteArray &b, int at)
{
    if (at + 1 >= b.size())
        return 0;
    return quint16(quint8(b[at]) | (quint8(b[at + 1]) << 8));
}

bool OndrelModel::output(int bank, int port) const
{
    const QByteArray f = frame(CmdOutputs);
    if (bank < 0 || bank >= MaxOutputBanks || port < 0 || port > 7 || f.size() != OutputsSize)
        return false;
    return (quint8(f[1 + bank]) >> port) & 1;
}

quint8 OndrelModel::encoderType(int encoder) const
{
    const QByteArray f = frame(CmdEncoderTypes);
    if (encoder < 0 || 1 + encoder >= f.size())
        return 0;
    return quint8(f[1 + encoder]);
}

OndrelModel::Stepper OndrelModel::stepper(int index) const
{
    const QByteArray f = frame(CmdSteppers);
    Stepper s;
    if (index < 0 || index >= MaxSteppers || f.size() != SteppersSize)
        return s;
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
    c.backlight = quint8(f[3 * index]) & 1;
    c.angle = u16(f, 3 * index + 1);
    return c;
}

quint16 OndrelModel::pwm(int channel) const
{
    const QByteArray f = frame(CmdPwm);
    if (channel < 0 || channel >= MaxPwm || f.size() != PwmSize)
        return 0;
    return u16(f, 2 * channel);
}

QStringList OndrelModel::controlHelp() const
{
    return {
        QStringLiteral("resources K:C,...     set the resource list (e.g. 4:3,5:2,0:0)"),
        QStringLiteral("analog N VALUE        analog channel N (0-based) reads VALUE"),
        QStringLiteral("input B P 0|1         input port P of bank B (0-based)"),
        QStringLiteral("bank B HEXBYTE        all 8 inputs of bank B"),
        QStringLiteral("encoder N STEPS       add STEPS (signed) to encoder N"),
        QStringLiteral("hall N STATUS VALUE   hall sensor N"),
        QStringLiteral("outputs               output banks as written (hex) and the ports that are on"),
        QStringLiteral("steppers | servos | compass | pwm | enctypes   decoded frames as written"),
    };
}

bool OndrelModel::control(const QStringList &args, QStringList *out, QString *error)
{
    const QString verb = args.value(0);
    QList<int> n;
    for (int i = 1; i < args.size(); ++i) {
        int v = 0;
        if (toInt(args[i], &v))
            n.append(v);
    }
    auto need = [&](int count) {
        if (n.size() == count && args.size() == count + 1)
            return true;
        *error = QStringLiteral("%1 takes %2 numbers").arg(verb).arg(count);
        return false;
    };
    if (verb == QLatin1String("resources")) {
        QByteArray d;
        if (!parseResources(args.mid(1).join(QLatin1Char(',')), &d, error))
            return true;
        setResources(d);
    } else if (verb == QLatin1String("analog")) {
        if (need(2))
            setAnalog(n[0], quint16(n[1]));
    } else if (verb == QLatin1String("input")) {
        if (need(3))
            setInput(n[0], n[1], n[2] != 0);
    } else if (verb == QLatin1String("bank")) {
        bool ok = false;
        const int levels = args.value(2).toInt(&ok, 16);
        if (args.size() == 3 && ok)
            setInputBank(args[1].toInt(), quint8(levels));
        else
            *error = QStringLiteral("bank B HEXBYTE");
    } else if (verb == QLatin1String("encoder")) {
        if (need(2))
            addEncoderSteps(n[0], n[1]);
    } else if (verb == QLatin1String("hall")) {
        if (need(3))
            setHall(n[0], quint8(n[1]), quint16(n[2]));
    } else if (verb == QLatin1String("outputs")) {
        const QByteArray f = frame(CmdOutputs);
        out->append(QStringLiteral("outputs writes=%1 frame=%2").arg(frameWrites(CmdOutputs))
                        .arg(QString::fromLatin1(f.toHex())));
        QStringList on;
        for (int b = 0; b < MaxOutputBanks && !f.isEmpty(); ++b) {
            for (int p = 0; p < 8; ++p) {
                if (output(b, p))
                    on.append(QStringLiteral("%1.%2").arg(b).arg(p));
            }
        }
        out->append(QStringLiteral("on: ") + on.join(QLatin1Char(' ')));
    } else if (verb == QLatin1String("steppers")) {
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
        for (int i = 0; i < MaxPwm && !frame(CmdPwm).isEmpty(); ++i)
            values.append(QString::number(pwm(i)));
        out->append(QStringLiteral("pwm ") + values.join(QLatin1Char(' ')));
    } else if (verb == QLatin1String("enctypes")) {
        out->append(QStringLiteral("enctypes ") + QString::fromLatin1(frame(CmdEncoderTypes).toHex()));
    } else {
        return false;
    }
    return true;
}
