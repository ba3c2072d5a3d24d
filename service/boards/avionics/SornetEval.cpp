/*
 * The evaluator takes the shared unit model and name array, and fills the output frame the same
 * way on every call.
 */
#include "service/boards/avionics/SornetEval.h"

namespace DevSornet_v1_00 {

Eval::Eval(QObject *parent) : BezelUnitEval(unitModel(), variableNameArray(), parent) {}

bool Eval::buildOutput(quint8 *frame)
{
    fillOutput(frame);
    return true;
}

} // namespace DevSornet_v1_00
