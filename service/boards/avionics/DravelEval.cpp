#include "service/boards/avionics/DravelEval.h"

namespace DevDravel_v1_00 {

Eval::Eval(QObject *parent) : BezelUnitEval(unitModel(), variableNameArray(), parent)
{
    qRegisterMetaType<DebuggerAction>("DevDravel_v1_00::DebuggerAction");
    qRegisterMetaType<EventPush>("DevDravel_v1_00::EventPush");
    qRegisterMetaType<EventEncoder>("DevDravel_v1_00::EventEncoder");
}

} // namespace DevDravel_v1_00
