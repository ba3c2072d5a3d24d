#pragma once

#include "service/boards/ondrel/BoardView.h"

#include <QDialog>
#include <QPointer>

class Ui_DevOndrel_v1_00_DevConfigEdit;

namespace DevOndrel_v1_00 {

// The script editor of one control: its script in a Lua editor with the
// kind's template behind New, and the value the board last reported (Read)
// and the one the script last produced (Write). Run hands the text to the
// control at once, Save also writes the device file; both go to the board's
// thread as jobs.
class DevConfigEdit : public QDialog
{
    Q_OBJECT

public:
    DevConfigEdit(DevBoardHandle *handle, QWidget *parent);
    ~DevConfigEdit() override;

    void setControl(int kind, uchar bank, uchar port);

    // The window title of a control ("ONDREL v1.00 - [ANALOG]  Port: 1").
    static QString title(int kind, uchar bank, uchar port);

public slots:
    void slotScriptLoad(QString luaScript);
    void slotScriptSave(QString luaScript);
    void slotScriptDelete();
    void slotDataReadWrite(double read, double write, bool valid);

private:
    void load(const QString &script, bool save);

    Ui_DevOndrel_v1_00_DevConfigEdit *ui;
    QPointer<DevBoardHandle> eval;
    int kind = 0;
    uchar bank = 0;
    uchar port = 0;
    double lastRead = 0;
    double lastWrite = 0;
    bool readEnabled = true;
    bool writeEnabled = true;
};

} // namespace DevOndrel_v1_00
