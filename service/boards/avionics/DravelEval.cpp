/*
 * Builds the Dravel evaluator from the fixed unit model and name array.
 */
#include "service/boards/avionics/DravelEval.h"

namespace DevDravel_v1_00 {

Eval::Eval(QObject *parent) : BezelUnitEval(unitModel(), variableNameArray(), parent) {}

} // namespace DevDravel_v1_00
