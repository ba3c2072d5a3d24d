#pragma once

#include <QDialog>

class Config;

namespace Ui {
class DlgConfig;
}

// The settings a user is expected to touch: the log level, and the host and
// port of the plug-in's variable server. Read from and written to the
// service's INI file; saving restarts the variable-client link with them.
class DlgConfig : public QDialog
{
    Q_OBJECT

public:
    explicit DlgConfig(QWidget *parent = nullptr);
    ~DlgConfig() override;

    // Builds the dialog with no parent, modal, and runs it to its end.
    static void run();

private slots:
    void on_btnSave_clicked();
    void on_btnCancel_clicked();

private:
    Ui::DlgConfig *m_ui;
    Config *m_config;
};
