#pragma once

#include "service/boards/avionics/BezelEval.h"
#include "service/boards/avionics/DravelTables.h"

namespace DevDravel_v1_00 {

// The Dravel bezel's evaluator: its fixed variables and its input report
// (window events: PanelPush 0-17, PanelKnob 0-5).
class Eval : public BezelUnitEval
{
    Q_OBJECT

public:
    explicit Eval(QObject *parent = nullptr);
};

} // namespace DevDravel_v1_00
