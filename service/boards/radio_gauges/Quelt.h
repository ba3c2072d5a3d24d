#pragma once

#include "service/boards/radio_gauges/GaugeDriver.h"
#include "service/boards/radio_gauges/GaugeEval.h"
#include "service/boards/radio_gauges/QueltConfig.h"

// The two-shaft stepper-gauge board (model 3, firmware 1.0): an inner and an
// outer shaft on one axis, two lamps, one gauge script.
namespace DevQuelt_v1_00 {

class Eval : public GaugeEval
{
    Q_OBJECT

public:
    enum Shaft { Inner = 0, Outer = 1 };
    static constexpr int FrameSize = 8;

    explicit Eval(QObject *parent = nullptr);
    // The gauge script's kind: key, functions, captions, template.
    static const DevScriptKind &scriptKind();

    quint16 innerTarget() const { return target(Inner); }
    quint16 outerTarget() const { return target(Outer); }
    double innerValue() const { return value(Inner); }
    double outerValue() const { return value(Outer); }
    void setInnerData(int value) { setData(Inner, value); }
    void setOuterData(int value) { setData(Outer, value); }
};

class Driver : public GaugeModelDriver<Driver, Eval, DevConfig>
{
    Q_OBJECT

public:
    Driver(TreeNode *node, const PackInfo *identity, QObject *parent = nullptr);

    // Registers model 3 with the device servers (USB and the RS-485 bus) and the script export.
    static void registerModel();
};

} // namespace DevQuelt_v1_00
