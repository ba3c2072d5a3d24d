/*
 * Declares the one-shaft board's window: GaugeConfig's shared window with a generated form, plus
 * shaft-0 slots that pass values between its boxes and the shared code.
 */
#pragma once

#include "service/boards/radio_gauges/GaugeConfig.h"

class Ui_DevBrimmet_v1_00_DevConfig;

namespace DevBrimmet_v1_00 {

// The one-shaft board's window: one group of boxes.
class DevConfig : public GaugeConfig
{
    Q_OBJECT

public:
    explicit DevConfig(QWidget *parent = nullptr);
    ~DevConfig() override;

    Ui_DevBrimmet_v1_00_DevConfig *form() const { return ui; }

public slots:
    void on_edSetData_valueChanged(int value);
    void slotValueVar(double value);
    void slotValue(ushort value);

protected:
    // Both forward to the shaft-0 slots, whatever shaft is given.
    void toValueVar(int shaft, double value) override;
    void toValue(int shaft, ushort value) override;

private:
    Ui_DevBrimmet_v1_00_DevConfig *ui;
};

} // namespace DevBrimmet_v1_00
