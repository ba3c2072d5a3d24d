#pragma once

#include "plugin/xplane/XplmApi.h"

#include <QtGlobal>

#include <span>

// How a catalogue variable answers a read.
enum class XpRead : quint8 {
    None,   // no value: the reply item carries zeros
    Zero,   // a value cell that nothing writes
    Float,  // `dataRef` (float, or float-array element `index`) as a float
};

// What a write of a catalogue variable does. Value bytes are the catalogue
// row's, little-endian: a byte for ".push", ".event" and ".select", an int16
// for ".encoder", a float for ".axis".
enum class XpWrite : quint8 {
    Refused,            // not taken: false, nothing happens
    Accept,             // taken, nothing happens
    Once,               // one execution of `command`, whatever the value
    Press,              // the byte 1 executes `command` once; other values nothing
    Held,               // the byte 1 begins `command`, 3 ends it; other values nothing
    Steps,              // int16 detents: `command` per positive step, `command2` per negative one
    HeadingSteps,       // int16 detents onto the autopilot heading dial
    HeadingSync,        // the heading dial synchronised
    CourseSteps,        // int16 detents onto the pilot's HSI course
    CourseSync,         // the pilot's course set direct
    CopilotCourseSteps, // int16 detents onto the copilot's HSI course
    CopilotCourseSync,  // the copilot's course set direct
    AltitudeSteps,      // int16 steps of 10 ft onto the autopilot altitude preselect
    Axis,               // float clamped to [minimum, maximum] into `dataRef`, after taking override `arg`
};

// The X-Plane overrides an axis takes before it is written (`arg` of Axis rows).
enum XpOverride : int { NoOverride = 0, JoystickOverride = 1, ToeBrakesOverride = 2 };

// One catalogue variable's binding to X-Plane: data, carried out by the group's
// handlers. Commands without a '/' are completed with the group's prefix and
// suffix, so units with identical bindings share one table.
struct XpBinding
{
    quint16 id = 0;             // catalogue id, or offset from the group's first id in a shared table
    XpRead read = XpRead::None;
    XpWrite write = XpWrite::Refused;
    const char *command = nullptr;
    const char *command2 = nullptr;
    const char *dataRef = nullptr;
    int dataType = XplmTypeFloat;
    int index = -1;             // element of an array dataref
    float minimum = 0;
    float maximum = 0;
    int arg = 0;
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
