/*
 * Builds the two-shaft board's window on GaugeConfig. The constructor sets up the generated form,
 * installs the gauge script template and hands the widgets to the base through bindForm. Manual
 * entries from the set boxes go to the base as shaft indices. The base's per-shaft display
 * callbacks come back through toValueVar and toValue, are routed to the inner or outer slot, and
 * are shown through showValueVar and showValue.
 */
#include "service/boards/radio_gauges/QueltConfig.h"

#include "service/boards/radio_gauges/Quelt.h"
#include "ui_DevQuelt_v1_00_DevConfig.h"

namespace DevQuelt_v1_00 {

DevConfig::DevConfig(QWidget *parent) : GaugeConfig(parent), ui(new Ui_DevQuelt_v1_00_DevConfig)
{
    ui->setupUi(this);
    ui->luaEditor->setTemplate(Eval::scriptKind().scriptTemplate());
    // The shaft box pairs are listed inner first and outer second, which is the order of
    // Eval::Inner (0) and Eval::Outer (1).
    bindForm({ui->lbDeviceUUID, ui->lbDeviceDate, ui->lbDeviceSerial, ui->tabWidget, ui->cbRs485Enabled,
              ui->edRs485Address, ui->btnRs485Save, ui->edUserTag, ui->btnUserSave, ui->luaEditor, ui->luaEvent,
              {{ui->edInnerGetData, ui->edInnerSetData}, {ui->edOuterGetData, ui->edOuterSetData}}});
}

DevConfig::~DevConfig()
{
    delete ui;
}

void DevConfig::on_edInnerSetData_valueChanged(int value)
{
    setShaftData(Eval::Inner, value);
}

void DevConfig::on_edOuterSetData_valueChanged(int value)
{
    setShaftData(Eval::Outer, value);
}

void DevConfig::slotInnerValueVar(double value)
{
    showValueVar(Eval::Inner, value);
}

void DevConfig::slotInnerValue(ushort value)
{
    showValue(Eval::Inner, value);
}

void DevConfig::slotOuterValueVar(double value)
{
    showValueVar(Eval::Outer, value);
}

void DevConfig::slotOuterValue(ushort value)
{
    showValue(Eval::Outer, value);
}

void DevConfig::toValueVar(int shaft, double value)
{
    // Any shaft other than Inner goes to the outer slot, so index 1 and any out-of-range index are
    // both shown as the outer shaft.
    shaft == Eval::Inner ? slotInnerValueVar(value) : slotOuterValueVar(value);
}

void DevConfig::toValue(int shaft, ushort value)
{
    shaft == Eval::Inner ? slotInnerValue(value) : slotOuterValue(value);
}

} // namespace DevQuelt_v1_00
