/*
 * Builds the one-shaft board's window from its generated form and hands the widgets to
 * GaugeConfig; every shaft-indexed call goes to shaft 0, both from the target box to the evaluator
 * and from the evaluator back to the boxes.
 */
#include "service/boards/radio_gauges/BrimmetConfig.h"

#include "service/boards/radio_gauges/Brimmet.h"
#include "ui_DevBrimmet_v1_00_DevConfig.h"

namespace DevBrimmet_v1_00 {

DevConfig::DevConfig(QWidget *parent) : GaugeConfig(parent), ui(new Ui_DevBrimmet_v1_00_DevConfig)
{
    ui->setupUi(this);
    ui->luaEditor->setTemplate(Eval::scriptKind().scriptTemplate());
    bindForm({ui->lbDeviceUUID, ui->lbDeviceDate, ui->lbDeviceSerial, ui->tabWidget, ui->cbRs485Enabled,
              ui->edRs485Address, ui->btnRs485Save, ui->edUserTag, ui->btnUserSave, ui->luaEditor, ui->luaEvent, {{ui->edGetData, ui->edSetData}}});
}

DevConfig::~DevConfig()
{
    delete ui;
}

void DevConfig::on_edSetData_valueChanged(int value)
{
    // Reached by name through setupUi's automatic slot connections.
    setShaftData(0, value);
}

void DevConfig::slotValueVar(double value)
{
    showValueVar(0, value);
}

void DevConfig::slotValue(ushort value)
{
    showValue(0, value);
}

// The shaft index is ignored because the board has only shaft 0.
void DevConfig::toValueVar(int, double value)
{
    slotValueVar(value);
}

void DevConfig::toValue(int, ushort value)
{
    slotValue(value);
}

} // namespace DevBrimmet_v1_00
