#include "service/boards/ondrel/Eval.h"

#include "common/Logger.h"
#include "service/boards/ondrel/ControlScripts.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <lua.hpp>

#include <cmath>
#include <limits>

namespace DevOndrel_v1_00 {

namespace {

quint16 u16At(const quint8 *frame, int at)
{
    return quint16(frame[at] | (frame[at + 1] << 8));
}

void putU16(quint8 *frame, int at, quint16 value)
{
    frame[at] = quint8(value & 0xFF);
    frame[at + 1] = quint8(value >> 8);
}

// A script's number as the frame's 16 bits: rounded half away from zero, then
// its low 16 bits. NaN and infinities give no value; huge numbers are clamped
// to the 64-bit range first, so the conversion itself stays defined.
bool low16OfNumber(double value, quint16 *out)
{
    if (!std::isfinite(value))
        return false;
    const double rounded = std::round(value);
    qint64 whole;
    if (rounded >= 9.2233720368547758e18)
        whole = std::numeric_limits<qint64>::max();
    else if (rounded <= -9.2233720368547758e18)
        whole = std::numeric_limits<qint64>::min();
    else
        whole = qint64(rounded);
    *out = quint16(quint64(whole) & 0xFFFF);
    return true;
}

bool differs(double a, double b)
{
    return !(a == b);   // a NaN differs from everything
}

template <typename T> void deleteAll(QList<T *> &list)
{
    qDeleteAll(list);
    list.clear();
}

} // namespace

Eval::Eval(QObject *parent) : DevEval(parent)
{
}

Eval::~Eval()
{
    deleteEventEngine();
    clearModel();
}

void Eval::clearModel()
{
    deleteAll(analogs);
    deleteAll(inputs);
    deleteAll(encoders);
    deleteAll(outputs);
    deleteAll(steppers);
    deleteAll(servos);
    deleteAll(compasses);
    deleteAll(hallRotaries);
    deleteAll(pca9685s);
    userTagCount = ethLocalCount = ethRemoteCount = 0;
    analogCount = inputBankCount = encoderCount = outputBankCount = 0;
    stepperCount = servoCount = compassCount = hallRotaryCount = pca9685Count = 0;
}

// ---------------------------------------------------------------------------
// Model

bool Eval::buildIoModel(const quint8 *descriptor)
{
    // A repeated descriptor step builds the model afresh, so every channel is
    // in its list once and every count matches its list.
    clearModel();
    QStringList clamped;
    bool result = true;
    for (int i = 0; i < 25; ++i) {
        const int kind = descriptor[2 * i];
        int count = descriptor[2 * i + 1];
        if (kind == 0)
            break;
        if (kind > 12)
            continue;
        if (count == 0) {
            result = false;
            break;
        }
        static const int capacity[13] = {0,           255,           255,         255,          MaxAnalog,
                                         MaxInputBanks, MaxEncoders, MaxOutputBanks, MaxSteppers, MaxServos,
                                         MaxCompasses,  MaxHallRotary, MaxPca9685};
        if (count > capacity[kind]) {
            clamped << QStringLiteral("kind %1: %2 to %3").arg(kind).arg(count).arg(capacity[kind]);
            count = capacity[kind];
        }
        const quint16 n = quint16(count);
        // A kind listed twice keeps its last count.
        switch (kind) {
        case 1: userTagCount = n; break;
        case 2: ethLocalCount = n; break;
        case 3: ethRemoteCount = n; break;
        case 4:
            deleteAll(analogs);
            analogCount = n;
            for (quint16 k = 0; k < n; ++k)
                analogs.append(new AnalogChannel(k));
            break;
        case 5:
            deleteAll(inputs);
            inputBankCount = n;
            for (quint16 b = 0; b < n; ++b)
                for (quint8 p = 0; p < 8; ++p)
                    inputs.append(new InputChannel(quint8(b), p));
            break;
        case 6:
            deleteAll(encoders);
            encoderCount = n;
            for (quint16 k = 0; k < n; ++k)
                encoders.append(new EncoderChannel(k));
            break;
        case 7:
            deleteAll(outputs);
            outputBankCount = n;
            for (quint16 b = 0; b < n; ++b)
                for (quint8 p = 0; p < 8; ++p)
                    outputs.append(new OutputChannel(quint8(b), p));
            break;
        case 8:
            deleteAll(steppers);
            stepperCount = n;
            for (quint16 k = 0; k < n; ++k)
                steppers.append(new StepperChannel(k));
            break;
        case 9:
            deleteAll(servos);
            servoCount = n;
            for (quint16 k = 0; k < n; ++k)
                servos.append(new ServoChannel(k));
            break;
        case 10:
            deleteAll(compasses);
            compassCount = n;
            for (quint16 k = 0; k < n; ++k)
                compasses.append(new CompassChannel(k));
            break;
        case 11:
            deleteAll(hallRotaries);
            hallRotaryCount = n;
            for (quint16 k = 0; k < n; ++k)
                hallRotaries.append(new HallRotaryChannel(k));
            break;
        case 12:
            deleteAll(pca9685s);
            pca9685Count = n;
            for (quint16 k = 0; k < n; ++k)
                pca9685s.append(new Pca9685Channel(k));
            break;
        }
    }
    if (!clamped.isEmpty())
        Logger::instance()->writeWarning("Ondrel, resource counts above the frames' room clamped: %s",
                                         qUtf8Printable(clamped.join(QStringLiteral(", "))));
    return result;
}

// ---------------------------------------------------------------------------
// Script calls

bool Eval::runs(const Channel &c)
{
    return c.engine && c.engine->getParameters().enabled;
}

bool Eval::due(Channel &c)
{
    const qint32 delay = c.engine ? c.engine->getParameters().delay : 0;
    // A delay of 0 or below runs on every pass.
    if (delay <= 0 || !c.timer.isValid() || c.timer.elapsed() > delay) {
        c.timer.restart();
        return true;
    }
    return false;
}

void Eval::dropEngine(Channel &c)
{
    c.engine.reset();
    c.initRef = c.execRef = 0;
    if (c.kind == KindInput) {
        auto &in = static_cast<InputChannel &>(c);
        in.downRef = in.pressRef = in.upRef = in.onRef = in.offRef = 0;
    }
}

bool Eval::call(Channel &c, int ref, int nresults, std::initializer_list<qint64> args)
{
    LuaEngine *engine = c.engine.get();
    engine->pushFunction(ref);
    for (qint64 a : args)
        engine->pushInteger(a);
    if (engine->callFunction(int(args.size()), nresults))
        return true;
    const QString error = engine->getError();
    dropEngine(c);
    if (viewAttached)
        emit signalScriptResult(false, error);
    return false;
}

// ---------------------------------------------------------------------------
// Cycle

void Eval::processAnalog(const quint8 *frame)
{
    for (AnalogChannel *c : std::as_const(analogs)) {
        c->prevRead = c->read;
        c->read = qMin<quint16>(u16At(frame, 2 * c->index), 1023);
        if (runs(*c) && due(*c) && c->execRef) {
            if (!call(*c, c->execRef, 1, {c->read}))
                return;
            const double result = c->engine->getNumber();
            c->engine->endCall();
            c->prevWrite = c->write;
            c->write = result;
        }
        if (viewAttached && (c->read != c->prevRead || differs(c->prevWrite, c->write) || analogRefresh))
            emitValue(*c);
    }
    if (viewAttached)
        analogRefresh = false;
}

void Eval::processInputs(const quint8 *frame)
{
    for (InputChannel *c : std::as_const(inputs)) {
        const quint8 level = (frame[c->bank] >> c->port) & 1;
        if (c->state == 0)
            c->event = level ? EventDown : EventNone;
        else
            c->event = level ? EventPress : EventUp;
        c->prevState = c->state;
        c->state = level;
        if (runs(*c)) {
            const int edge = c->event == EventDown ? c->downRef
                           : c->event == EventPress ? c->pressRef
                           : c->event == EventUp    ? c->upRef
                                                    : 0;
            if (edge) {
                if (!call(*c, edge, 1))
                    return;
                c->write = c->engine->getNumber();
                c->engine->endCall();
            }
            if (c->engine && due(*c)) {
                const int level = c->state ? c->onRef : c->offRef;
                if (level) {
                    if (!call(*c, level, 1))
                        return;
                    c->write = c->engine->getNumber();
                    c->engine->endCall();
                }
            }
        }
        if (viewAttached && (c->state != c->prevState || inputRefresh))
            emitValue(*c);
    }
    if (viewAttached)
        inputRefresh = false;
}

void Eval::fillEncoderTypes(quint8 *frame)
{
    for (const EncoderChannel *c : std::as_const(encoders))
        frame[1 + c->index] = c->type;
}

void Eval::processEncoders(const quint8 *frame)
{
    // Unlike the other passes, a failing script does not end this one: the
    // board has handed its steps over, and the encoders after it would lose theirs.
    for (EncoderChannel *c : std::as_const(encoders)) {
        const qint8 delta = qint8(frame[c->index]);
        if (delta == 0)
            continue;
        c->read += delta;
        if (runs(*c) && c->execRef && call(*c, c->execRef, 1, {delta})) {
            c->write = qint32(quint32(c->write) + quint32(c->engine->getInteger()));
            c->engine->endCall();
        }
        if (viewAttached)
            emitValue(*c);
    }
    if (viewAttached)
        encoderRefresh = false;
}

bool Eval::processOutputs(quint8 *frame)
{
    if (manualOutputs) {
        outputRefresh = true;
        return true;
    }
    for (OutputChannel *c : std::as_const(outputs)) {
        c->prevState = c->state;
        if (runs(*c)) {
            if (due(*c)) {
                if (c->execRef) {
                    if (!call(*c, c->execRef, 1))
                        return false;
                    c->state = c->engine->getBoolean() ? 1 : 0;
                    c->engine->endCall();
                } else {
                    c->state = 0;
                }
            }
        } else {
            c->state = 0;
        }
        if (c->state != c->prevState || outputRefresh) {
            frame[0] = 1;
            if (viewAttached)
                emitOutput(c, true);
            const quint8 bit = quint8(1u << c->port);
            frame[1 + c->bank] = quint8(c->state ? (frame[1 + c->bank] | bit) : (frame[1 + c->bank] & ~bit));
        }
    }
    if (viewAttached)
        outputRefresh = false;
    return frame[0] != 0;
}

bool Eval::processSteppers(quint8 *frame)
{
    for (StepperChannel *c : std::as_const(steppers)) {
        c->prevWrite = c->write;
        if (runs(*c)) {
            if (due(*c)) {
                if (c->execRef) {
                    if (!call(*c, c->execRef, 6))
                        return false;
                    qint64 r[6];
                    for (qint64 &v : r)
                        v = c->engine->getInteger();
                    c->engine->endCall();
                    quint8 *e = frame + 5 * c->index;
                    e[0] = quint8((e[0] & 0xE0) | (r[0] & 0x03) | ((r[1] & 1) << 2) | ((r[2] & 1) << 3) |
                                  ((r[3] & 1) << 4));
                    putU16(e, 1, quint16(r[4] & 0xFFFF));
                    putU16(e, 3, quint16(r[5] & 0xFFFF));
                    c->write = qint16(u16At(e, 3));
                } else {
                    c->write = 0;
                }
            }
        } else {
            c->write = 0;
        }
        if (viewAttached && (differs(c->write, c->prevWrite) || stepperRefresh))
            emitValue(*c);
    }
    if (viewAttached)
        stepperRefresh = false;
    return true;
}

bool Eval::processServos(quint8 *frame)
{
    for (ServoChannel *c : std::as_const(servos)) {
        c->prevWrite = c->write;
        if (runs(*c)) {
            if (due(*c)) {
                if (c->execRef) {
                    if (!call(*c, c->execRef, 3))
                        return false;
                    const qint64 mode = c->engine->getInteger();
                    const double position = c->engine->getNumber();
                    const qint64 step = c->engine->getInteger();
                    c->engine->endCall();
                    quint8 *e = frame + 5 * c->index;
                    e[0] = quint8((e[0] & 0xF0) | (mode & 0x0F));
                    quint16 bits = 0;
                    if (low16OfNumber(position, &bits))
                        putU16(e, 1, bits);
                    putU16(e, 3, quint16(step & 0xFFFF));
                    c->write = qint16(u16At(e, 1));
                } else {
                    c->write = 0;
                }
            }
        } else {
            c->write = 0;
        }
        if (viewAttached && (differs(c->write, c->prevWrite) || servoRefresh))
            emitValue(*c);
    }
    if (viewAttached)
        servoRefresh = false;
    return true;
}

bool Eval::processCompass(quint8 *frame)
{
    for (CompassChannel *c : std::as_const(compasses)) {
        c->prevWrite = c->write;
        if (runs(*c)) {
            if (due(*c)) {
                if (c->execRef) {
                    if (!call(*c, c->execRef, 2))
                        return false;
                    const qint64 backlight = c->engine->getInteger();
                    const qint64 angle = c->engine->getInteger();
                    c->engine->endCall();
                    quint8 *e = frame + 3 * c->index;
                    e[0] = quint8((e[0] & 0xFE) | (backlight & 1));
                    putU16(e, 1, quint16(angle & 0xFFFF));
                    c->write = u16At(e, 1);
                } else {
                    c->write = 0;
                }
            }
        } else {
            c->write = 0;
        }
        if (viewAttached && (c->write != c->prevWrite || compassRefresh))
            emitValue(*c);
    }
    if (viewAttached)
        compassRefresh = false;
    return true;
}

void Eval::processHallRotary(const quint8 *frame)
{
    for (HallRotaryChannel *c : std::as_const(hallRotaries)) {
        c->prevStatus = c->status;
        c->status = frame[c->index];
        c->prevRead = c->read;
        c->read = u16At(frame, 16 + 2 * c->index);
        if (runs(*c) && due(*c) && c->execRef) {
            if (!call(*c, c->execRef, 1, {c->status, c->read}))
                return;
            const double result = c->engine->getNumber();
            c->engine->endCall();
            c->prevWrite = c->write;
            c->write = result;
        }
        if (viewAttached && (c->status != c->prevStatus || c->read != c->prevRead ||
                             differs(c->prevWrite, c->write) || hallRotaryRefresh))
            emitValue(*c);
    }
    if (viewAttached)
        hallRotaryRefresh = false;
}

bool Eval::processPca9685(quint8 *frame)
{
    for (Pca9685Channel *c : std::as_const(pca9685s)) {
        c->prevWrite = c->write;
        if (runs(*c)) {
            if (due(*c)) {
                if (c->execRef) {
                    if (!call(*c, c->execRef, 1))
                        return false;
                    const double value = c->engine->getNumber();
                    c->engine->endCall();
                    quint16 bits = 0;
                    if (low16OfNumber(value, &bits))
                        putU16(frame, 2 * c->index, bits);
                    c->write = u16At(frame, 2 * c->index);
                } else {
                    c->write = 0;
                }
            }
        } else {
            c->write = 0;
        }
        if (viewAttached && (c->write != c->prevWrite || pca9685Refresh))
            emitValue(*c);
    }
    if (viewAttached)
        pca9685Refresh = false;
    return true;
}

// ---------------------------------------------------------------------------
// View

bool Eval::isEdited(const Channel &c) const
{
    if (qint32(c.kind) != editKind)
        return false;
    if (c.kind == KindInput || c.kind == KindOutput)
        return c.bank == editBank && c.port == editPort;
    return c.index == editPort;
}

void Eval::emitDataReadWrite(const Channel &c, bool valid)
{
    switch (c.kind) {
    case KindAnalog: {
        const auto &a = static_cast<const AnalogChannel &>(c);
        emit signalDataReadWrite(a.read, a.write, valid);
        break;
    }
    case KindInput: {
        const auto &i = static_cast<const InputChannel &>(c);
        emit signalDataReadWrite(i.state, i.write, valid);
        break;
    }
    case KindEncoder: {
        const auto &e = static_cast<const EncoderChannel &>(c);
        emit signalDataReadWrite(e.read, e.write, valid);
        break;
    }
    case KindOutput:
        emit signalDataReadWrite(0, static_cast<const OutputChannel &>(c).state, valid);
        break;
    case KindStepper:
        emit signalDataReadWrite(0, static_cast<const StepperChannel &>(c).write, valid);
        break;
    case KindServo:
        emit signalDataReadWrite(0, static_cast<const ServoChannel &>(c).write, valid);
        break;
    case KindCompass:
        emit signalDataReadWrite(0, static_cast<const CompassChannel &>(c).write, valid);
        break;
    case KindHallRotary: {
        const auto &h = static_cast<const HallRotaryChannel &>(c);
        emit signalDataReadWrite(h.read, h.write, valid);
        break;
    }
    case KindPca9685:
        emit signalDataReadWrite(0, static_cast<const Pca9685Channel &>(c).write, valid);
        break;
    }
}

void Eval::emitValue(const Channel &c)
{
    const uchar i = uchar(c.index);
    switch (c.kind) {
    case KindAnalog: {
        const auto &a = static_cast<const AnalogChannel &>(c);
        emit signalAnalogValue(i, a.read, a.write);
        break;
    }
    case KindInput:
        emit signalInputValue(c.index, static_cast<const InputChannel &>(c).state != 0);
        break;
    case KindEncoder:
        emit signalEncoderValue(i, static_cast<const EncoderChannel &>(c).read);
        break;
    case KindOutput:
        emit signalOutputValue(c.index, static_cast<const OutputChannel &>(c).state != 0);
        break;
    case KindStepper:
        emit signalStepperMotorValue(i, static_cast<const StepperChannel &>(c).write);
        break;
    case KindServo:
        emit signalServoMotorValue(i, static_cast<const ServoChannel &>(c).write);
        break;
    case KindCompass:
        emit signalCompassValue(i, static_cast<const CompassChannel &>(c).write);
        break;
    case KindHallRotary: {
        const auto &h = static_cast<const HallRotaryChannel &>(c);
        emit signalHallRotaryValue(i, h.status, h.read, h.write);
        break;
    }
    case KindPca9685:
        emit signalPca9685Value(i, static_cast<const Pca9685Channel &>(c).write);
        break;
    }
    if (isEdited(c))
        emitDataReadWrite(c, true);
}

void Eval::emitOutput(OutputChannel *channel, bool valid)
{
    emit signalOutputValue(channel->index, channel->state != 0);
    if (isEdited(*channel))
        emit signalDataReadWrite(0, channel->state, valid);
}

void Eval::emitTag(const Channel &c, const QString &tag)
{
    const uchar i = uchar(c.index);
    switch (c.kind) {
    case KindAnalog: emit signalAnalogTag(i, tag); break;
    case KindInput: emit signalInputTag(c.index, tag); break;
    case KindEncoder: emit signalEncoderTag(i, tag); break;
    case KindOutput: emit signalOutputTag(c.index, tag); break;
    case KindStepper: emit signalStepperMotorTag(i, tag); break;
    case KindServo: emit signalServoMotorTag(i, tag); break;
    case KindCompass: emit signalCompassTag(i, tag); break;
    case KindHallRotary: emit signalHallRotaryTag(i, tag); break;
    case KindPca9685: emit signalPca9685Tag(i, tag); break;
    }
}

void Eval::refreshAll()
{
    const auto refresh = [this](const auto &list) {
        for (const Channel *c : list) {
            emitTag(*c, c->engine ? QString::fromUtf8(c->engine->getParameters().tag) : QString());
            emitValue(*c);
        }
    };
    refresh(analogs);
    refresh(inputs);
    refresh(encoders);
    refresh(outputs);
    refresh(steppers);
    refresh(servos);
    refresh(compasses);
    refresh(hallRotaries);
    refresh(pca9685s);
}

// ---------------------------------------------------------------------------
// Scripts

Channel *Eval::channel(ControlKind kind, quint8 bankOrIndex, quint8 port) const
{
    const auto at = [](const auto &list, int i) -> Channel * {
        return i >= 0 && i < list.size() ? list.at(i) : nullptr;
    };
    const int banked = int(bankOrIndex) * 8 + int(port);
    switch (kind) {
    case KindAnalog: return at(analogs, bankOrIndex);
    case KindInput: return port < 8 ? at(inputs, banked) : nullptr;
    case KindEncoder: return at(encoders, bankOrIndex);
    case KindOutput: return port < 8 ? at(outputs, banked) : nullptr;
    case KindStepper: return at(steppers, bankOrIndex);
    case KindServo: return at(servos, bankOrIndex);
    case KindCompass: return at(compasses, bankOrIndex);
    case KindHallRotary: return at(hallRotaries, bankOrIndex);
    case KindPca9685: return at(pca9685s, bankOrIndex);
    default: return nullptr;
    }
}

QString Eval::keyOf(const Channel &c) const
{
    const bool banked = c.kind == KindInput || c.kind == KindOutput;
    return ControlScripts::key(ControlKind(c.kind), banked ? c.bank : quint8(c.index), c.port);
}

void Eval::loadChannel(Channel *c, const QString &script)
{
    const KindScript &k = ControlScripts::of(ControlKind(c->kind));
    if (c->engine && viewAttached)
        disconnect(c->engine.get(), &LuaEngine::signalScriptDebug, this, &DevEval::slotScriptDebug);
    dropEngine(*c);
    emitTag(*c, QString());
    // An empty text is no script: nothing to run, nothing wrong.
    if (script.isEmpty()) {
        if (viewAttached)
            emit signalScriptResult(true, ValidScriptText);
        return;
    }
    c->engine = std::make_unique<LuaEngine>();
    LuaEngine *engine = c->engine.get();
    engine->setScript(script);
    bool ok = engine->load();
    if (ok) {
        engine->registerPointer("this", this);
        engine->registerFunction("getAnalog", &Eval::luaGetAnalog);
        engine->registerFunction("getInput", &Eval::luaGetInput);
        if (c->kind == KindInput) {
            auto *in = static_cast<InputChannel *>(c);
            qint32 *refs[5] = {&in->downRef, &in->pressRef, &in->upRef, &in->onRef, &in->offRef};
            for (int i = 0; i < 5; ++i)
                *refs[i] = engine->getFunctionRef(k.execNames[i]);
        } else {
            c->execRef = engine->getFunctionRef(k.execNames[0]);
        }
        c->initRef = engine->getFunctionRef(k.initName);
    }
    if (ok && c->initRef) {
        const bool encoder = c->kind == KindEncoder;
        engine->pushFunction(c->initRef);
        ok = engine->callFunction(0, encoder ? 1 : 0);
        if (ok && encoder) {
            static_cast<EncoderChannel *>(c)->type = quint8(engine->getInteger() & 0xFF);
            encoderTypesChanged = true;
        }
        if (ok)
            engine->endCall();
    }
    if (!ok) {
        const QString error = engine->getError();
        dropEngine(*c);
        if (viewAttached)
            emit signalScriptResult(false, error);
        return;
    }
    if (c->kind != KindEncoder && engine->getParameters().delay > 0)
        c->timer.start();
    engine->caption = QString::fromLatin1(k.caption);
    if (viewAttached) {
        emit signalScriptResult(true, ValidScriptText);
        emitTag(*c, QString::fromUtf8(engine->getParameters().tag));
        connect(engine, &LuaEngine::signalScriptDebug, this, &DevEval::slotScriptDebug);
    }
}

void Eval::loadScript(ControlKind kind, quint8 bankOrIndex, quint8 port, const QString &script)
{
    Channel *c = channel(kind, bankOrIndex, port);
    if (!c)
        return;
    // The text is kept as given, whether or not it runs, and saved as such.
    const QString key = keyOf(*c);
    setScriptText(key, script);
    m_edited.insert(key);
    loadChannel(c, script);
}

QString Eval::getScript(ControlKind kind, quint8 bankOrIndex, quint8 port) const
{
    const Channel *c = channel(kind, bankOrIndex, port);
    return c && c->engine ? c->engine->getScript() : QString();
}

void Eval::loadAnalogScript(const QString &script, quint8 index) { loadScript(KindAnalog, index, 0, script); }
void Eval::loadInputScript(const QString &script, quint8 bank, quint8 port) { loadScript(KindInput, bank, port, script); }
void Eval::loadEncoderScript(const QString &script, quint8 index) { loadScript(KindEncoder, index, 0, script); }
void Eval::loadOutputScript(const QString &script, quint8 bank, quint8 port) { loadScript(KindOutput, bank, port, script); }
void Eval::loadStepperMotorScript(const QString &script, quint8 index) { loadScript(KindStepper, index, 0, script); }
void Eval::loadServoMotorScript(const QString &script, quint8 index) { loadScript(KindServo, index, 0, script); }
void Eval::loadCompassScript(const QString &script, quint8 index) { loadScript(KindCompass, index, 0, script); }
void Eval::loadHallRotaryScript(const QString &script, quint8 index) { loadScript(KindHallRotary, index, 0, script); }
void Eval::loadPca9685Script(const QString &script, quint8 index) { loadScript(KindPca9685, index, 0, script); }

QString Eval::getAnalogScript(quint8 index) const { return getScript(KindAnalog, index, 0); }
QString Eval::getInputScript(quint8 bank, quint8 port) const { return getScript(KindInput, bank, port); }
QString Eval::getEncoderScript(quint8 index) const { return getScript(KindEncoder, index, 0); }
QString Eval::getOutputScript(quint8 bank, quint8 port) const { return getScript(KindOutput, bank, port); }
QString Eval::getStepperMotorScript(quint8 index) const { return getScript(KindStepper, index, 0); }
QString Eval::getServoMotorScript(quint8 index) const { return getScript(KindServo, index, 0); }
QString Eval::getCompassScript(quint8 index) const { return getScript(KindCompass, index, 0); }
QString Eval::getHallRotaryScript(quint8 index) const { return getScript(KindHallRotary, index, 0); }
QString Eval::getPca9685Script(quint8 index) const { return getScript(KindPca9685, index, 0); }

void Eval::loadScripts()
{
    if (!loadConfig())
        return;
    loadEventScript(scriptText(EventScriptKey));
    const auto load = [this](const auto &list) {
        for (Channel *c : list)
            loadChannel(c, scriptText(keyOf(*c)));
    };
    load(analogs);
    load(inputs);
    load(encoders);
    load(outputs);
    load(steppers);
    load(servos);
    load(compasses);
    load(hallRotaries);
    load(pca9685s);
}

void Eval::saveScripts()
{
    // Every control of the model gets its key; a key the file holds keeps its
    // text unless the user gave the control another one.
    const QStringList stored = store.keys();
    const QSet<QString> present(stored.cbegin(), stored.cend());
    if (!present.contains(EventScriptKey))
        setScriptText(EventScriptKey, getEventScript());
    const auto keep = [&](const auto &list) {
        for (const Channel *c : list) {
            const QString key = keyOf(*c);
            if (!m_edited.contains(key) && !present.contains(key))
                setScriptText(key, QString());
        }
    };
    keep(analogs);
    keep(inputs);
    keep(encoders);
    keep(outputs);
    keep(steppers);
    keep(servos);
    keep(compasses);
    keep(hallRotaries);
    keep(pca9685s);
    const bool saved = saveConfig();
    if (!viewAttached)
        return;
    if (saved)
        emit signalScriptResult(true, QStringLiteral("File saved: \"%1\"").arg(store.fileName));
    else
        emit signalScriptResult(false, QStringLiteral("#ERROR# when save file: \"%1\"").arg(store.fileName));
}

bool Eval::exportScripts(const QString &folder, const QString &filePath, int *count)
{
    LuaEngine engine;
    store.fileName = filePath;
    if (!store.load())
        return false;
    struct Visit
    {
        QString key;
        QString title;
    };
    QList<Visit> keys;
    keys.append({EventScriptKey, ControlScripts::eventCaption()});
    for (ControlKind kind : ControlScripts::Kinds) {
        const KindScript &k = ControlScripts::of(kind);
        for (int n = 0; n < 255; ++n)
            for (int p = 0; p < (k.banked ? 8 : 1); ++p)
                keys.append({ControlScripts::key(kind, quint8(n), quint8(p)), QString::fromLatin1(k.caption)});
    }
    const QDir dir(folder);
    for (const Visit &visit : std::as_const(keys)) {
        const QString text = store.getValue(visit.key);
        if (text.isEmpty())
            continue;
        engine.setScript(text);
        if (!engine.load())
            continue;
        engine.caption = visit.title;
        // Never over another file: a name already taken gets " (2)", " (3)", ...
        const QString base = QStringLiteral("%1 - %2").arg(visit.title, engine.displayName);
        QString path = dir.filePath(base + QStringLiteral(".lua"));
        for (int n = 2; QFileInfo::exists(path); ++n)
            path = dir.filePath(QStringLiteral("%1 (%2).lua").arg(base).arg(n));
        if (store.exportValue(visit.key, path) && count)
            *count += 1;
        engine.close();
    }
    return true;
}

// ---------------------------------------------------------------------------
// Native functions of the control scripts

namespace {

Eval *evalOf(lua_State *L)
{
    // Only native code makes light userdata, so a script cannot forge `this`.
    lua_getglobal(L, "this");
    Eval *eval = lua_type(L, -1) == LUA_TLIGHTUSERDATA ? static_cast<Eval *>(lua_touserdata(L, -1)) : nullptr;
    lua_pop(L, 1);
    return eval;
}

} // namespace

int Eval::luaGetAnalog(lua_State *L)
{
    const lua_Integer n = luaL_checkinteger(L, 1);
    Eval *eval = evalOf(L);
    const int k = int(n & 0xFF);
    lua_Integer result = 0;
    if (eval && k >= 1 && k <= eval->analogCount && k <= eval->analogs.size())
        result = eval->analogs.at(k - 1)->read;
    lua_pushinteger(L, result);
    return 1;
}

int Eval::luaGetInput(lua_State *L)
{
    const int b = int(luaL_checkinteger(L, 1) & 0xFF);
    const int p = int(luaL_checkinteger(L, 2) & 0xFF);
    Eval *eval = evalOf(L);
    lua_Integer result = 0;
    const int index = (b - 1) * 8 + (p - 1);
    if (eval && b >= 1 && b <= eval->inputBankCount && p >= 1 && p <= 8 && index < eval->inputs.size())
        result = eval->inputs.at(index)->state;
    lua_pushinteger(L, result);
    return 1;
}

} // namespace DevOndrel_v1_00
