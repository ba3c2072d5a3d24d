#pragma once

#include "service/boards/avionics/BezelInputs.h"

// The fixed tables of the Sornet bezel (a navigator bezel of two units).
namespace DevSornet_v1_00 {

constexpr int ReportSize = 7;
constexpr int OutputSize = 2;
constexpr int VariableCount = 14;

// Its variables in handle order and its report's controls in write order, which
// is also the window's: EventPush i is byte 0 bit i, EventEncoder e byte 1 + e.
const Bezel::UnitModel &unitModel();
const char *const *variableNameArray();

// The command-31 output: 00 01 on every running step.
void fillOutput(quint8 *frame);

} // namespace DevSornet_v1_00
