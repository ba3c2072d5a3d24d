#pragma once

#include "service/devices/DevPanelEval.h"

#include <QByteArray>
#include <QtGlobal>

#include <vector>

// The fixed tables of the Pelcor bezel: its variables, its report and frame
// sizes, its configuration byte and its lamps.
namespace DevPelcor_v1_00 {

constexpr int ReportSize = 38;
constexpr int FrameSize = 19;
constexpr int VariableCount = 271;

// The configuration byte (byte 0 of the input report).
enum ConfigBit : quint8 {
    ConfigPfd1 = 0x01, ConfigMfd = 0x02, ConfigPfd2 = 0x04, ConfigAudio = 0x08, ConfigAutopilot = 0x10,
    ConfigAdf = 0x20, ConfigBezelAutopilot = 0x40, ConfigLayoutA = 0x80,
};

// EventInput 51 + b is configuration bit b in the window.
constexpr int EventConfigBase = 51;

// The 271 variable names in handle order ("var:pelcor." + unit + "." + control).
const std::vector<QByteArray> &variableNames();
// The same as a C array.
const char *const *variableNameArray();

// How a lamp follows its status variable.
using LampRule = DevPanelEval::Rule;

// The lamps of the output frame, EventOutput 0-35 in this order.
struct LampRow
{
    quint8 byte;
    quint8 bit;
    const char *variable;   // full name
    LampRule rule;
    quint8 configBit;       // the panel that carries the lamp
};
extern const LampRow Lamps[36];

// Output frame layout.
constexpr int FrameActiveText = 5;
constexpr int FrameStandbyText = 11;
constexpr int FrameTextSize = 6;   // five characters and a zero byte
constexpr int FrameActiveFlag = 17;
constexpr int FrameStandbyFlag = 18;

// An ADF display field: "%5d" of the value's tenth, cut to five characters.
void formatAdf(quint8 *field, qint32 value);
// A test display field: "%05d" of the number.
void formatCounter(quint8 *field, int number);
void blankAdf(quint8 *field);

} // namespace DevPelcor_v1_00
