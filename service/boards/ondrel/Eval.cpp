/*
 * Defines the Ondrel's I/O model for the shared channel evaluator. A kind table gives each control
 * kind its scripts, capacity, channel factory, view function, cycle command, frame size, step
 * number and decode or encode pass. It adds the Ondrel's own passes for steppers, servos, compass,
 * PCA9685 and hall rotary sensors. buildIoModel turns the resource descriptor into settings-block
 * counts and per-kind channel counts. Each write pass calls the scripts of the channels that are
 * due and packs the results into each channel's slice of the frame; the hall pass decodes status
 * and value and hands both to the script.
 */
#include "service/boards/ondrel/Eval.h"

#include "common/Logger.h"
#include "service/boards/ondrel/ControlScripts.h"

#include <QStringList>

#include <cmath>
#include <limits>

namespace DevOndrel_v1_00 {

namespace {

quint16 u16At(const quint8 *frame, int at)
{
    // The value is little-endian: bytes 0x34, 0x12 give 0x1234.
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
    // Some examples: 2.5 rounds to 3; 65537.6 becomes 65538, whose low 16 bits are 2; -1 becomes
    // 0xFFFF.
    const double rounded = std::round(value);
    qint64 whole;
    // This limit is 2^63, the first double beyond qint64, and casting past it is undefined. A
    // clamped maximum gives 0xFFFF and a clamped minimum gives 0.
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
    return !(a == b); // a NaN differs from everything
}

// What a window shows of the Ondrel's own kinds: the editor's read and write,
// and a status.
template <typename C> DevViewValue viewWrite(const DevChannel &c)
{
    // Write-only kinds show 0 for both status and read.
    return {0, 0, double(static_cast<const C &>(c).write)};
}

DevViewValue viewHall(const DevChannel &c)
{
    const auto &h = static_cast<const HallRotaryChannel &>(c);
    return {h.status, double(h.read), h.write};
}

// The passes of the Ondrel's own kinds. A write pass gives false when a script
// call failed, which ends it; the frame keeps the bits it does not own.
template <typename C, int Results, typename Fill>
bool writePass(DevChannelEval &eval, qint32 kind, quint8 *frame, int entrySize, Fill fill)
{
    for (C *c : eval.channelsAs<C>(kind)) {
        // prevWrite is saved first, so the change test below compares this cycle's write with the
        // last one.
        c->prevWrite = c->write;
        // A channel that does not run, or that runs without a main function, reports 0. A running
        // channel that is not due keeps both its last write and its frame bytes.
        if (eval.runs(*c)) {
            if (eval.due(*c)) {
                if (c->exec[0]) {
                    // A failed call ends the pass without passDone, so the remaining channels of
                    // this kind keep last cycle's values.
                    if (!eval.call(*c, c->exec[0], Results))
                        return false;
                    // Each channel's entry starts at entrySize times its index; for example, servo
                    // 3, with 5-byte entries, starts at byte 15.
                    fill(*c, *c->engine, frame + entrySize * c->index);
                    c->engine->endCall();
                } else {
                    c->write = 0;
                }
            }
        } else {
            c->write = 0;
        }
        // A channel is reported only when a view is attached and either its write changed or the
        // kind is marked for refresh, as after the editor's refreshAll.
        if (eval.viewAttached() && (differs(c->write, c->prevWrite) || eval.refresh(kind)))
            eval.emitValue(*c);
    }
    eval.passDone(kind);
    return true;
}

bool encodeSteppers(DevChannelEval &eval, qint32 kind, quint8 *frame)
{
    return writePass<StepperChannel, 6>(eval, kind, frame, 5, [](StepperChannel &c, LuaEngine &engine, quint8 *e) {
        qint64 r[6];
        for (qint64 &v : r)
            v = engine.getInteger();
        // The top three bits are kept. r0 fills bits 0 and 1, and r1 to r3 give one flag each in
        // bits 2 to 4. For example, r = {2, 1, 0, 1} sets the low bits to 0x16.
        e[0] = quint8((e[0] & 0xE0) | (r[0] & 0x03) | ((r[1] & 1) << 2) | ((r[2] & 1) << 3) | ((r[3] & 1) << 4));
        putU16(e, 1, quint16(r[4] & 0xFFFF));
        putU16(e, 3, quint16(r[5] & 0xFFFF));
        // The write shown is the second word read as signed, so 0xFFFF shows as -1.
        c.write = qint16(u16At(e, 3));
    });
}

bool encodeServos(DevChannelEval &eval, qint32 kind, quint8 *frame)
{
    return writePass<ServoChannel, 3>(eval, kind, frame, 5, [](ServoChannel &c, LuaEngine &engine, quint8 *e) {
        const qint64 mode = engine.getInteger();
        const double position = engine.getNumber();
        const qint64 step = engine.getInteger();
        e[0] = quint8((e[0] & 0xF0) | (mode & 0x0F));
        quint16 bits = 0;
        // A position that is NaN or infinite leaves the previous position bytes in the frame.
        if (low16OfNumber(position, &bits))
            putU16(e, 1, bits);
        putU16(e, 3, quint16(step & 0xFFFF));
        // Because the write is read back from the frame, a rejected position shows the position
        // that was kept.
        c.write = qint16(u16At(e, 1));
    });
}

bool encodeCompass(DevChannelEval &eval, qint32 kind, quint8 *frame)
{
    return writePass<CompassChannel, 2>(eval, kind, frame, 3, [](CompassChannel &c, LuaEngine &engine, quint8 *e) {
        const qint64 backlight = engine.getInteger();
        const qint64 angle = engine.getInteger();
        // Only bit 0 belongs to the backlight.
        e[0] = quint8((e[0] & 0xFE) | (backlight & 1));
        putU16(e, 1, quint16(angle & 0xFFFF));
        // The compass write is unsigned, so 0xFFFF shows as 65535.
        c.write = u16At(e, 1);
    });
}

bool encodePca9685(DevChannelEval &eval, qint32 kind, quint8 *frame)
{
    return writePass<Pca9685Channel, 1>(eval, kind, frame, 2, [](Pca9685Channel &c, LuaEngine &engine, quint8 *e) {
        quint16 bits = 0;
        if (low16OfNumber(engine.getNumber(), &bits))
            putU16(e, 0, bits);
        c.write = u16At(e, 0);
    });
}

void decodeHallRotary(DevChannelEval &eval, qint32 kind, const quint8 *frame)
{
    for (HallRotaryChannel *c : eval.channelsAs<HallRotaryChannel>(kind)) {
        c->prevStatus = c->status;
        // The first 16 bytes hold one status byte per sensor, and the 16-bit reads follow; for
        // example, sensor 2 has status byte 2 and its read in bytes 20 and 21.
        c->status = frame[c->index];
        c->prevRead = c->read;
        c->read = u16At(frame, 16 + 2 * c->index);
        // The script gets the status and the read and returns one number. Unlike the write passes,
        // a sensor that is not running or not due keeps its last write.
        if (eval.runs(*c) && eval.due(*c) && c->exec[0]) {
            // After a failed call, the later sensors keep last cycle's status and read, and
            // passDone is skipped.
            if (!eval.call(*c, c->exec[0], 1, {c->status, c->read}))
                return;
            const double result = c->engine->getNumber();
            c->engine->endCall();
            c->prevWrite = c->write;
            c->write = result;
        }
        if (eval.viewAttached() && (c->status != c->prevStatus || c->read != c->prevRead ||
                                    differs(c->prevWrite, c->write) || eval.refresh(kind)))
            eval.emitValue(*c);
    }
    eval.passDone(kind);
}

const auto &script = ControlScripts::of;
constexpr int AllKeys = 255;   // the export tries every number a key can carry

// Kinds in the order of the lists and of the cycle: commands 29 to 38, steps 10 to 19.
using E = DevChannelEval;
// Only the encoder row fills the last three fields: an extra command 31, its size and step 12,
// which fill the gaps in the numbering.
const DevChannelEval::Kind Kinds[] = {
    {&script(KindAnalog), Eval::MaxAnalog, AllKeys, E::make<AnalogChannel>, E::viewAnalog,
     29, Eval::AnalogFrameSize, 10, E::decodeAnalog, nullptr, false, 0, 0, 0},
    {&script(KindInput), Eval::MaxInputBanks, AllKeys, E::make<InputChannel>, E::viewInput,
     30, Eval::InputFrameSize, 11, E::decodeInputs, nullptr, false, 0, 0, 0},
    {&script(KindEncoder), Eval::MaxEncoders, AllKeys, E::make<EncoderChannel>, E::viewEncoder,
     32, Eval::EncoderFrameSize, 13, E::decodeEncoders, nullptr, false, 31, Eval::EncoderTypesSize, 12},
    {&script(KindOutput), Eval::MaxOutputBanks, AllKeys, E::make<OutputChannel>, E::viewOutput,
     33, Eval::OutputFrameSize, 14, nullptr, E::encodeOutputs<1>, true, 0, 0, 0},
    {&script(KindStepper), Eval::MaxSteppers, AllKeys, E::make<StepperChannel>, viewWrite<StepperChannel>,
     34, Eval::StepperFrameSize, 15, nullptr, encodeSteppers, false, 0, 0, 0},
    {&script(KindServo), Eval::MaxServos, AllKeys, E::make<ServoChannel>, viewWrite<ServoChannel>,
     35, Eval::ServoFrameSize, 16, nullptr, encodeServos, false, 0, 0, 0},
    {&script(KindCompass), Eval::MaxCompasses, AllKeys, E::make<CompassChannel>, viewWrite<CompassChannel>,
     36, Eval::CompassFrameSize, 17, nullptr, encodeCompass, false, 0, 0, 0},
    {&script(KindHallRotary), Eval::MaxHallRotary, AllKeys, E::make<HallRotaryChannel>, viewHall,
     37, Eval::HallFrameSize, 18, decodeHallRotary, nullptr, false, 0, 0, 0},
    {&script(KindPca9685), Eval::MaxPca9685, AllKeys, E::make<Pca9685Channel>, viewWrite<Pca9685Channel>,
     38, Eval::Pca9685FrameSize, 19, nullptr, encodePca9685, false, 0, 0, 0},
};

const DevChannelEval::Model Layout = {Kinds, int(std::size(Kinds)), "Ondrel V1.00 - Device Events"};

// Resource kinds of the list: 1 to 3 settings blocks, then the control kinds.
constexpr int FirstControlResource = 4;
constexpr int LastResource = 12;
// The descriptor holds up to 25 (resource, count) pairs, which is 50 bytes.
constexpr int ResourcePairs = 25;

} // namespace

Eval::Eval(QObject *parent) : DevChannelEval(Layout, parent)
{
}

bool Eval::buildIoModel(const quint8 *descriptor)
{
    // A repeated descriptor step builds the model afresh, so every channel is
    // in its list once and every count matches its list.
    clearChannels();
    // Block counts are reset so that a block missing from a repeated descriptor reads as zero.
    std::fill(std::begin(m_blocks), std::end(m_blocks), 0);
    QStringList clamped;
    bool result = true;
    for (int i = 0; i < ResourcePairs; ++i) {
        const int resource = descriptor[2 * i];
        int count = descriptor[2 * i + 1];
        // Resource 0 ends the list, and later pairs are ignored.
        if (resource == 0)
            break;
        if (resource > LastResource)
            continue;
        // A listed resource with a count of 0 stops the build and returns false; the pairs before
        // it keep their counts.
        if (count == 0) {
            result = false;
            break;
        }
        // A kind listed twice keeps its last count.
        if (resource < FirstControlResource) {
            m_blocks[resource - 1] = count;
            continue;
        }
        // Resources 4 to 12 map to the nine kinds in table order: 4 is analog and 12 is PCA9685.
        const qint32 kind = resource - FirstControlResource + KindAnalog;
        // If, for example, analog asks for 20 and the capacity gives 16, the channels are cut to
        // 16 and "kind 4: 20 to 16" is logged.
        const int room = clampToCapacity(kind, count);
        if (room < count)
            clamped << QStringLiteral("kind %1: %2 to %3").arg(resource).arg(count).arg(room);
        setCount(kind, room);
    }
    if (!clamped.isEmpty())
        Logger::instance()->writeWarning("Ondrel, resource counts above the frames' room clamped: %s",
                                         qUtf8Printable(clamped.join(QStringLiteral(", "))));
    return result;
}

void Eval::registerGlobals(LuaEngine &engine)
{
    registerChannelGetters(engine);
}

} // namespace DevOndrel_v1_00
