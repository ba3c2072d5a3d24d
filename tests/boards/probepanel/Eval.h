#pragma once

#include "service/devices/DevPanelEval.h"

namespace DevProbePanel_v1_00 {

// The evaluator of the ProbePanel, a panel test board on fixed variables: three
// keys and a knob in its 2-byte input report, six lamps (one per lamp rule, in
// two groups) and a three-digit display in its 5-byte output frame. All of it
// is its tables, but the display.
class Eval : public DevPanelEval
{
    Q_OBJECT

public:
    static constexpr int ReportSize = 2;
    static constexpr int FrameSize = 5;
    // The test modes, numbered as the window's buttons.
    enum TestMode { AllOff = 0, AllOn = 1, Walking = 2, Stop = 3 };
    // Variable handles.
    enum Var { Key1, Key2, Hold, Knob, Lamp0, Lamp1, Lamp2, Lamp3, Lamp4, Lamp5, Display, VarCount };

    explicit Eval(QObject *parent = nullptr);

    static const char *const Names[VarCount];

protected:
    void buildNormalFrame(quint8 *frame) override;
    void buildTestFrame(quint8 *frame) override;
    void emitOutputChanges(const quint8 *oldFrame, const quint8 *newFrame) override;
};

} // namespace DevProbePanel_v1_00
