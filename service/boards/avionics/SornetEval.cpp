#include "service/boards/avionics/SornetEval.h"

namespace DevSornet_v1_00 {

Eval::Eval(QObject *parent) : BezelUnitEval(unitModel(), variableNameArray(), parent)
{
    qRegisterMetaType<DebuggerAction>("DevSornet_v1_00::DebuggerAction");
    qRegisterMetaType<EventPush>("DevSornet_v1_00::EventPush");
    qRegisterMetaType<EventEncoder>("DevSornet_v1_00::EventEncoder");
}

bool Eval::buildOutputFrame(quint8 *frame)
{
    fillOutput(frame);
    return true;
}

} // namespace DevSornet_v1_00
