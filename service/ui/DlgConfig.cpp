/*
 * Reads the log level, host and port keys into the widgets when built, with defaults for absent
 * keys. It writes them back only on Save and then has the variable client reload them. Cancel
 * closes without writing.
 */
#include "service/ui/DlgConfig.h"

#include "ui_DlgConfig.h"

#include "common/Config.h"
#include "platform/TestHooks.h"
#include "service/core/AppNetTcpVarClient.h"

namespace {

const QString levelKey = QStringLiteral("Logger.Level");
const QString hostKey = QStringLiteral("NetTcpVarClient.HostName");
const QString portKey = QStringLiteral("NetTcpVarClient.HostPort");

} // namespace

DlgConfig::DlgConfig(QWidget *parent) : QDialog(parent), m_ui(new Ui::DlgConfig), m_config(Config::instance())
{
    m_ui->setupUi(this);
    // A stored level that matches no item, case included, leaves the first item.
    m_ui->cbLogger_Level->setCurrentText(m_config->getString(levelKey, QStringLiteral("trace")));
    m_ui->edNetTcpVarClient_HostName->setText(m_config->getString(hostKey, QStringLiteral("127.0.0.1")));
    // The default port is whatever TestHooks::varServerPort returns for 6801.
    m_ui->sbNetTcpVarClient_HostPort->setValue(m_config->getInt(portKey, TestHooks::varServerPort(6801)));
}

DlgConfig::~DlgConfig()
{
    delete m_ui;
}

void DlgConfig::run()
{
    DlgConfig dialog;
    dialog.setModal(true);
    dialog.exec();
}

void DlgConfig::on_btnSave_clicked()
{
    // Stored in lower case whatever the item's case.
    m_config->setString(levelKey, m_ui->cbLogger_Level->currentText().toLower());
    m_config->setString(hostKey, m_ui->edNetTcpVarClient_HostName->text());
    m_config->setInt(portKey, m_ui->sbNetTcpVarClient_HostPort->value());
    // The reload comes after all three keys are written, so the client sees the new host and port
    // together.
    AppNetTcpVarClient::reloadSettings();
    close();
}

void DlgConfig::on_btnCancel_clicked()
{
    close();
}
