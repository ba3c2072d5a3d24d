#pragma once

#include "service/boards/avionics/BezelEval.h"
#include "service/boards/avionics/SornetTables.h"

namespace DevSornet_v1_00 {

// The Sornet bezel's evaluator: its fixed variables and its input report
// (window events: PanelPush 0-7, PanelKnob 0-5).
class Eval : public BezelUnitEval
{
    Q_OBJECT

public:
    explicit Eval(QObject *parent = nullptr);

    // The command-31 output of every running step; always to be sent.
    bool buildOutput(quint8 *frame);
};

} // namespace DevSornet_v1_00
