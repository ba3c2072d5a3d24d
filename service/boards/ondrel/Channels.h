#pragma once

#include "service/scripting/LuaEngine.h"

#include <QElapsedTimer>
#include <QtGlobal>

#include <memory>

namespace DevOndrel_v1_00 {

// The kind of a board control, carried by every channel record and by the
// script editor. Not the resource kinds of the board's resource list.
enum ControlKind : qint32 {
    KindNone = 0,
    KindAnalog = 1,
    KindInput = 2,
    KindEncoder = 3,
    KindOutput = 4,
    KindStepper = 5,
    KindServo = 6,
    KindCompass = 7,
    KindHallRotary = 8,
    KindPca9685 = 9,
};

// An input's change in the current pass.
enum InputEvent : quint8 { EventNone = 0, EventDown = 1, EventPress = 2, EventUp = 3 };

// What every channel record begins with. The record owns its engine; the
// engine lives and runs on the board's thread only.
struct Channel
{
    Channel(ControlKind k, quint16 i, quint8 b, quint8 p) : kind(quint32(k)), index(i), bank(b), port(p) {}
    virtual ~Channel() = default;

    quint32 kind;
    quint16 index;
    quint8 bank;
    quint8 port;
    std::unique_ptr<LuaEngine> engine;
    qint32 initRef = 0;
    qint32 execRef = 0;
    QElapsedTimer timer;
};

struct AnalogChannel : Channel
{
    AnalogChannel(quint16 i) : Channel(KindAnalog, i, quint8(i), 0) {}
    quint16 prevRead = 0;
    quint16 read = 0;
    double prevWrite = 0;
    double write = 0;
};

struct InputChannel : Channel
{
    InputChannel(quint8 b, quint8 p) : Channel(KindInput, quint16(b * 8 + p), b, p) {}
    // initRef of the base is input_init; the five callbacks have their own.
    qint32 downRef = 0;
    qint32 pressRef = 0;
    qint32 upRef = 0;
    qint32 onRef = 0;
    qint32 offRef = 0;
    quint8 event = EventNone;
    quint8 prevState = 0;
    quint8 state = 0;
    double write = 0;
};

struct EncoderChannel : Channel
{
    EncoderChannel(quint16 i) : Channel(KindEncoder, i, quint8(i), 0) {}
    quint8 type = 1;
    qint32 read = 0;
    qint32 write = 0;
};

struct OutputChannel : Channel
{
    OutputChannel(quint8 b, quint8 p) : Channel(KindOutput, quint16(b * 8 + p), b, p) {}
    quint8 prevState = 0;
    quint8 state = 0;
};

struct StepperChannel : Channel
{
    StepperChannel(quint16 i) : Channel(KindStepper, i, quint8(i), 0) {}
    double prevWrite = 0;
    double write = 0;
};

struct ServoChannel : Channel
{
    ServoChannel(quint16 i) : Channel(KindServo, i, quint8(i), 0) {}
    double prevWrite = 0;
    double write = 0;
};

struct CompassChannel : Channel
{
    CompassChannel(quint16 i) : Channel(KindCompass, i, quint8(i), 0) {}
    quint16 prevWrite = 0;
    quint16 write = 0;
};

struct HallRotaryChannel : Channel
{
    HallRotaryChannel(quint16 i) : Channel(KindHallRotary, i, quint8(i), 0) {}
    quint8 prevStatus = 0;
    quint8 status = 0;
    quint16 prevRead = 0;
    quint16 read = 0;
    double prevWrite = 0;
    double write = 0;
};

struct Pca9685Channel : Channel
{
    Pca9685Channel(quint16 i) : Channel(KindPca9685, i, quint8(i), 0) {}
    quint16 prevWrite = 0;
    quint16 write = 0;
};

} // namespace DevOndrel_v1_00
