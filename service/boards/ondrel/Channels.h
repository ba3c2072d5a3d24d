/*
 * Declares the Ondrel's control kinds and input events on top of the shared device ones, and one
 * channel record per kind. The four shared kinds reuse the Dev channel types as they are, while
 * the stepper, servo, compass, hall rotary and PCA9685 records each add their own write values,
 * held as current and previous pairs; the hall rotary also carries status and read pairs.
 */
#pragma once

#include "service/devices/DevChannel.h"

namespace DevOndrel_v1_00 {

// The kind of a board control, carried by every channel record and by the
// script editor. Not the resource kinds of the board's resource list.
enum ControlKind : qint32 {
    // ControlScripts::of picks its table entry by kind minus one after clamping to 1..9, so these
    // kinds must stay in table order with no gaps; KindNone lands on the first entry.
    KindNone = DevKindNone,
    KindAnalog = DevKindAnalog,
    KindInput = DevKindInput,
    KindEncoder = DevKindEncoder,
    KindOutput = DevKindOutput,
    KindStepper = 5,
    KindServo = 6,
    KindCompass = 7,
    KindHallRotary = 8,
    KindPca9685 = 9,
};

enum InputEvent : quint8 { EventNone = DevEventNone, EventDown = DevEventDown, EventPress = DevEventPress, EventUp = DevEventUp };

using Channel = DevChannel;
using AnalogChannel = DevAnalogChannel;
using InputChannel = DevInputChannel;
using EncoderChannel = DevEncoderChannel;
using OutputChannel = DevOutputChannel;

struct StepperChannel : Channel
{
    // The two unnamed byte parameters are ignored. The index is passed both whole and cut to eight
    // bits, so index 300 gives 44 in the byte slot; the four records below do the same.
    StepperChannel(quint16 i, quint8, quint8) : Channel(KindStepper, i, quint8(i), 0) {}
    double prevWrite = 0;
    double write = 0;
};

struct ServoChannel : Channel
{
    ServoChannel(quint16 i, quint8, quint8) : Channel(KindServo, i, quint8(i), 0) {}
    double prevWrite = 0;
    double write = 0;
};

struct CompassChannel : Channel
{
    CompassChannel(quint16 i, quint8, quint8) : Channel(KindCompass, i, quint8(i), 0) {}
    quint16 prevWrite = 0;
    quint16 write = 0;
};

struct HallRotaryChannel : Channel
{
    HallRotaryChannel(quint16 i, quint8, quint8) : Channel(KindHallRotary, i, quint8(i), 0) {}
    quint8 prevStatus = 0;
    quint8 status = 0;
    quint16 prevRead = 0;
    quint16 read = 0;
    double prevWrite = 0;
    double write = 0;
};

struct Pca9685Channel : Channel
{
    Pca9685Channel(quint16 i, quint8, quint8) : Channel(KindPca9685, i, quint8(i), 0) {}
    quint16 prevWrite = 0;
    quint16 write = 0;
};

} // namespace DevOndrel_v1_00
