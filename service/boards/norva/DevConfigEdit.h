#pragma once

#include <QDialog>
#include <QPointer>

class DevBoardHandle;
class Ui_DevNorva_v2_00_DevConfigEdit;

namespace DevNorva_v2_00 {

// The script editor of one Norva control, opened from a row of the board's
// window: the Lua editor with the control's Read and Write boxes fed live
// while it is open. Run loads the script on the board's thread; Save loads it
// and writes the board's device file.
class DevConfigEdit : public QDialog
{
    Q_OBJECT

public:
    DevConfigEdit(DevBoardHandle *handle, QWidget *parent = nullptr);
    ~DevConfigEdit() override;

    // kind 1 analog, 2 input, 3 encoder, 4 output; bank and port from 0 (the
    // index in port for analog inputs and encoders, with bank 0).
    void setControl(int kind, quint8 bank, quint8 port);

    Ui_DevNorva_v2_00_DevConfigEdit *form() const { return ui; }

public slots:
    void slotScriptLoad(const QString &luaScript);
    void slotScriptSave(const QString &luaScript);
    void slotScriptDelete();
    void slotDataReadWrite(double read, double write, bool valid);

private:
    // The edited control's loader on the board's thread, then a save when asked.
    void load(const QString &luaScript, bool save);

    Ui_DevNorva_v2_00_DevConfigEdit *ui;
    QPointer<DevBoardHandle> handle;
    int kind = 0;
    quint8 bank = 0;
    quint8 port = 0;
    double lastRead = 0;
    double lastWrite = 0;
    bool showRead = true;
    bool showWrite = true;
};

} // namespace DevNorva_v2_00
