/*
 * Declares the two-shaft board's window on GaugeConfig. The on_…_valueChanged slot names follow
 * Qt's on_<object>_<signal> pattern, which setupUi connects by name to the form's two set boxes.
 */
#pragma once

#include "service/boards/radio_gauges/GaugeConfig.h"

class Ui_DevQuelt_v1_00_DevConfig;

namespace DevQuelt_v1_00 {

// The two-shaft board's window: an inner and an outer group of boxes.
class DevConfig : public GaugeConfig
{
    Q_OBJECT

public:
    explicit DevConfig(QWidget *parent = nullptr);
    ~DevConfig() override;

    // Gives access to the generated form, which the window keeps owning and deletes in its
    // destructor.
    Ui_DevQuelt_v1_00_DevConfig *form() const { return ui; }

public slots:
    void on_edInnerSetData_valueChanged(int value);
    void on_edOuterSetData_valueChanged(int value);
    void slotInnerValueVar(double value);
    void slotInnerValue(ushort value);
    void slotOuterValueVar(double value);
    void slotOuterValue(ushort value);

protected:
    void toValueVar(int shaft, double value) override;
    void toValue(int shaft, ushort value) override;

private:
    Ui_DevQuelt_v1_00_DevConfig *ui;
};

} // namespace DevQuelt_v1_00
