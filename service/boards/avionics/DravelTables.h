#pragma once

#include "service/boards/avionics/BezelInputs.h"

// The fixed tables of the Dravel bezel (one GPS/NAV/COM unit, "u1").
namespace DevDravel_v1_00 {

constexpr int ReportSize = 9;
constexpr int VariableCount = 26;

// Its variables in handle order, its report's controls in write order, and the
// window's order: EventPush i is byte i / 8 bit i mod 8, EventEncoder e byte 3 + e.
const Bezel::UnitModel &unitModel();
const char *const *variableNameArray();

} // namespace DevDravel_v1_00
