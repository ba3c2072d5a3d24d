#pragma once

#include <QtGlobal>

// The Torvane radio panel as data: its variables, the controls of its input
// report and the fields of its two output frames.
namespace DevTorvane_v4_00 {

// The variables, in the order the evaluator takes its handles.
enum Var : int {
    AvionicsMaster, BusVolts, ElectricFail, AudioPower,
    Com1AudioPush, Com2AudioPush, Nav1AudioPush, Nav2AudioPush, DmeAudioPush, MarkerAudioPush, AdfAudioPush,
    Com1AudioStatus, Com2AudioStatus, Nav1AudioStatus, Nav2AudioStatus, DmeAudioStatus, MarkerAudioStatus,
    AdfAudioStatus, MarkerStatus,
    Com1Power, Com1StandbyPush, Com1KnobInner, Com1KnobOuter, Com1KnobPush, Com1Active, Com1Standby,
    Com2Power, Com2StandbyPush, Com2KnobInner, Com2KnobOuter, Com2KnobPush, Com2Active, Com2Standby,
    Nav1Power, Nav1StandbyPush, Nav1KnobInner, Nav1KnobOuter, Nav1KnobPush, Nav1Active, Nav1Standby,
    Nav2Power, Nav2StandbyPush, Nav2KnobInner, Nav2KnobOuter, Nav2KnobPush, Nav2Active, Nav2Standby,
    DmePower, DmeNavSelect, Nav1DmeSpeed, Nav1DmeDistance, Nav1DmeTime, Nav2DmeSpeed, Nav2DmeDistance, Nav2DmeTime,
    AdfPower, AdfKnob100, AdfKnob10, AdfKnob1, AdfKnobFract, AdfFrequency,
    XpdrSelect, Xpdr1000, Xpdr100, Xpdr10, Xpdr1, XpdrCode,
    ApPower, ApActivePush, ApFdPush, ApHdgPush, ApNavPush, ApAprPush, ApBcPush, ApVsPush, ApAltPush, ApVsEncoder,
    ApAltCurrentPush, ApAltSelectedPush, ApAltEncoder,
    ApActiveStatus, ApFdStatus, ApHdgStatus, ApNavStatus, ApAprStatus, ApBcStatus, ApVsStatus, ApAltStatus,
    ApAltFeet, ApVsFpm,
    VarCount
};

extern const char *const VarNames[VarCount];

// Event numbers of the window's view (each enumeration counts from 0).
enum EventSel : int { SelCount = 9 };
enum EventPush : int { PushCount = 26 };
enum EventEncoder : int { EncoderCount = 16 };
enum EventRotative : int { RotativeCount = 1 };
enum EventLed : int { LedCount = 18 };
enum EventDisplay : int { DisplayCount = 15 };

// The output test patterns of the window.
enum DebuggerAction : int { TestStop = 0, TestAllOn = 1, TestAllOff = 2, TestCounter = 3 };

constexpr int ReportSize = 26;
constexpr int DisplayFrameSize = 50;
constexpr int PanelFrameSize = 37;

// ---------------------------------------------------------------------------
// The decoder outside window mode: the units in the order they are handled.
// A unit's selector follows its bits of the report; while the selector reads
// on, its actions run in table order; when it reads off and its bits changed
// against the previous report, each replay writes 1 to its push variable when
// its status is not 0 (the panel switched on while the simulator was off).

// A decoder mode that picks between a row's two variables.
enum Flag : quint8 { NoFlag, BcKeyMode, AdfFractMode, AltStepMode };

struct Action
{
    enum Kind : quint8 {
        Follow,   // the variable follows the bit (written when it differs)
        Press,    // rising bit: value written
        Step,     // rising bit: value added as knob steps
        Knob,     // non-zero byte: its signed steps times value added
        Toggle,   // rising bit: the flag flips, from the next report on
    };
    Kind kind;
    quint8 byte;
    quint8 bit;
    Var var;
    qint16 value;
    Flag flag = NoFlag;   // set: altVar and altValue take the place of var and value
    Var altVar = VarCount;
    qint16 altValue = 0;
};

struct Replay
{
    Var status;
    Var push;
    Flag flag = NoFlag;
    Var altStatus = VarCount;
    Var altPush = VarCount;
};

struct Unit
{
    Var selector;
    quint8 byte;
    quint8 mask;   // the selector's bits (from bit 0)
    const Action *actions;
    int actionCount;
    const Replay *replays;
    int replayCount;
};

extern const Unit Units[];
extern const int UnitCount;

// ---------------------------------------------------------------------------
// The window's view of the report, in the order the events go out.
struct Bit
{
    quint8 byte;
    quint8 bit;
};

extern const Bit SelectBits[SelCount];
extern const Bit PushBits[PushCount];
extern const quint8 EncoderBytes[EncoderCount];
constexpr quint8 RotativeByte = 18;
constexpr quint8 RotativeMask = 0x0F;

// ---------------------------------------------------------------------------
// Output frames.

// A display field: its offset in the frame and its size (the characters and
// the closing NUL).
struct Field
{
    quint8 offset;
    quint8 size;
};

// The lamps, by EventLed: the frame (false display, true panel), byte and bit.
struct LampBit
{
    bool panel;
    quint8 byte;
    quint8 bit;
};
extern const LampBit Lamps[LedCount];

// The displays, by EventDisplay.
struct DisplayField
{
    bool panel;
    Field field;
};
extern const DisplayField Displays[DisplayCount];

// A COM or NAV radio of the display frame.
struct Radio
{
    Var selector;
    Var active;
    Var standby;
    Field activeField;
    Field standbyField;
};
extern const Radio Radios[4];

// Audio lamps of the display frame (byte 0 bits 0-6): each the lowest bit of its status.
extern const Var AudioLamps[7];

// Panel frame fields.
constexpr Field DmeSpeedField {0, 4};
constexpr Field DmeDistanceField {4, 4};
constexpr Field DmeTimeField {8, 3};
constexpr Field AdfField {11, 6};
constexpr quint8 XpdrLampByte = 17;
constexpr Field XpdrField {18, 6};
constexpr Field ApAltField {24, 6};
constexpr Field ApVsField {30, 6};
constexpr quint8 ApLampByte = 36;

// Autopilot lamps of byte 36, bit by bit.
struct ApLamp
{
    enum Rule : quint8 {
        LowBit,     // the status's lowest bit
        Tristate,   // 0 dark, 1 the blink phase, 2 lit, any other value: as it was
    };
    Var status;
    Rule rule;
    Flag flag = NoFlag;
    Var altStatus = VarCount;
};
extern const ApLamp ApLamps[7];

} // namespace DevTorvane_v4_00
