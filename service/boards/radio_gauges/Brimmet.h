#pragma once

#include "service/boards/radio_gauges/GaugeDriver.h"
#include "service/boards/radio_gauges/GaugeEval.h"
#include "service/boards/radio_gauges/BrimmetConfig.h"

// The one-shaft stepper-gauge board (model 4, firmware 1.0): one shaft, two
// lamps, one gauge script.
namespace DevBrimmet_v1_00 {

class Eval : public GaugeEval
{
    Q_OBJECT

public:
    static constexpr int FrameSize = 4;

    explicit Eval(QObject *parent = nullptr);
    static const DevScriptKind &scriptKind();

    quint16 target() const { return GaugeEval::target(0); }
    double value() const { return GaugeEval::value(0); }
    void setData(int value) { GaugeEval::setData(0, value); }
};

class Driver : public GaugeModelDriver<Driver, Eval, DevConfig>
{
    Q_OBJECT

public:
    Driver(TreeNode *node, const PackInfo *identity, QObject *parent = nullptr);

    // Registers model 4 with the device servers (USB and the RS-485 bus) and the script export.
    static void registerModel();
};

} // namespace DevBrimmet_v1_00
