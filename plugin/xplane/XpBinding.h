#pragma once

#include "plugin/xplane/XplmApi.h"

#include <QtGlobal>

#include <span>

// How a catalogue variable answers a read. "The dataref" is `dataRef` (of
// `dataType`, element `index` of an array); `dataRef2` and `dataRef3` are
// scalars of the same variable type. A value goes into the variable's own cell
// in the catalogue row's type and size.
enum class XpRead : quint8 {
    None,             // no value: the reply item carries zeros
    Constant,         // `arg`, in a cell that nothing writes
    Float,            // the float dataref times `scale`
    FloatNegated,     // the float dataref with its sign bit flipped
    DoubleAsFloat,    // the double dataref rounded to a float
    FloatPositive,    // 1 when the float dataref is above 0, else 0
    FloatReciprocal,  // 1 divided by the float dataref; kept as it was while that is 0
    IntCopy,          // the int dataref's low bytes
    IntNotZero,       // 1 when the int dataref is not 0, else 0
    IntEquals,        // 1 when the int dataref equals `arg`, else 0
    IntTimes10,       // the int dataref times 10
    AnyNotZero,       // 1 when the int dataref, else `dataRef2`, else `dataRef3`, is not 0
    FirstNotZero,     // 1, 2 or 3 for the first of those three that is not 0, else 0
    AllNotZero,       // 1 when the int dataref and `dataRef2` are both not 0
    PropellerRatio,   // (element - `dataRef3`) / (`dataRef2` - `dataRef3`); kept while that span is not positive
    VersionText,      // the int dataref v as "v/10000.(v/1000)%10.(v/100)%10"
    Text,             // `text`
    Identity,         // field `arg` of the X-Plane 11 identity: 0 maker id, 1 maker, 2 product id, 3 product
    Clock,            // field `arg` of the computer's local date and time (LocalClockField)
    Stored,           // what the last write of this variable stored
    Flag,             // the group's flag byte `arg`
    Instructor,       // instructor record `arg` (XpInstructor::Record)
};

// What a write of a catalogue variable does. Value bytes are the catalogue
// row's, little-endian: a byte for ".push", ".event" and ".select", an int16
// for ".encoder", a float for ".axis" and float ".value" variables.
enum class XpWrite : quint8 {
    Refused,            // not taken: false, nothing happens
    Accept,             // taken, nothing happens
    Once,               // one execution of `command`, whatever the value
    Press,              // the byte 1 executes `command` once; other values nothing
    Held,               // the byte 1 begins `command`, 3 ends it; other values nothing
    Steps,              // int16 detents: `command` per positive step, `command2` per negative one
                        // (without `command2`: `command` with its final "_up" made "_down")
    FlagSteps,          // as Steps while flag `arg` is 0; `command3` / `command4` while it is 1
    HeadingSteps,       // int16 detents onto the autopilot heading dial
    HeadingSync,        // the heading dial synchronised
    CourseSteps,        // int16 detents onto the pilot's HSI course
    CourseSync,         // the pilot's course set direct
    CopilotCourseSteps, // int16 detents onto the copilot's HSI course
    CopilotCourseSync,  // the copilot's course set direct
    AltitudeSteps,      // int16 steps of 10 ft onto the autopilot altitude preselect
    Axis,               // float clamped to [minimum, maximum] into the dataref, after taking override `arg`
    FloatFromByte,      // the byte as a float into the dataref
    IntFromByte,        // the byte into the int dataref
    AdfPower,           // the byte into the int dataref, 1 sent as 2 (X-Plane's "on")
    Toggle,             // the int dataref's cached value flipped: 1 when 0, else 0
    ToggleBoth,         // as Toggle, the new value also into `dataRef2`
    SetInt,             // `arg` into the int dataref
    AutopilotEngage,    // the autopilot mode dataref: 0 or 1 becomes 2, 2 becomes 1
    FlightDirector,     // the autopilot mode dataref: 0 becomes 1, 1 becomes 0
    PropellerLever,     // float clamped to 0..1 into the element as `dataRef3` + span x value
    Store,              // the value bytes kept for Stored reads
    FlipFlag,           // the group's flag byte `arg` flipped
    PushBack,           // the byte stored; 0 to 3 execute `command` to `command4` once
    Instructor,         // instructor record `arg` handed to the instructor manager
    ActionByte,         // the group's flag byte `arg` := the byte
    ActionAll,          // every action byte := the byte, then the scenery action
    ActionScenery,      // the scenery byte (flag `arg`) := the byte, then its action
};

// The X-Plane overrides an axis takes before it is written (`arg` of Axis rows).
enum XpOverride : int { NoOverride = 0, JoystickOverride = 1, ToeBrakesOverride = 2 };

// One catalogue variable's binding to X-Plane (or a range of variables bound
// alike, `id` to `last`): data, carried out by the group's handlers. Commands
// without a '/' are completed with the group's prefix and suffix, so units
// with identical bindings share one table.
struct XpBinding
{
    quint16 id = 0;             // catalogue id, or offset from the group's first id in a shared table
    XpRead read = XpRead::None;
    XpWrite write = XpWrite::Refused;
    const char *command = nullptr;
    const char *command2 = nullptr;
    const char *command3 = nullptr;
    const char *command4 = nullptr;
    const char *dataRef = nullptr;
    int dataType = XplmTypeFloat;
    int index = -1;             // element of an array dataref
    const char *dataRef2 = nullptr;
    const char *dataRef3 = nullptr;
    float minimum = 0;
    float maximum = 0;
    float scale = 1;
    int arg = 0;
    const char *text = nullptr;
    quint16 last = 0;           // the range's last id (0: `id` alone)
};

// The bindings of one catalogue group.
struct XpGroupTable
{
    int group = 0;              // catalogue group number
    std::span<const XpBinding> rows;
    bool relative = false;      // row ids count from the group's first catalogue id
    const char *commandPrefix = "";
    const char *commandSuffix = "";
};

// Every catalogue group of the blocks VarBase to System, each once.
std::span<const XpGroupTable> xpBindingTables();
