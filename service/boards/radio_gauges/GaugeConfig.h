#pragma once

#include "service/devices/DevBoardHandle.h"

#include <QDialog>
#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

class GaugeEval;
class GaugeDriver;
class LuaWidgetEditor;
class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

// The configuration window of a stepper-gauge board, shared by the two models:
// identity, RS-485 settings and user tag, the gauge script and the
// device-events script in two embedded editors, each shaft's value and target,
// and manual positioning. It reaches its board only through the board handle
// (jobs for the board's thread, results and values back as queued calls) and
// closes when the board goes away.
class GaugeConfig : public QDialog
{
    Q_OBJECT

public:
    // What the window shows of the driver and evaluator once the driver has
    // read the board's settings and scripts.
    struct Snapshot
    {
        QString name;
        QString uuid;
        QString firmwareDate;
        QString serial;
        QByteArray rs485;
        QString tag;
        QString gaugeScript;
        QString eventScript;
        QList<double> values;
        QList<int> targets;
    };

    ~GaugeConfig() override;

    DevBoardHandle *handle() const { return m_handle; }
    // Binds the window to its board (the driver and evaluator behind the
    // handle): title, identity, settings, scripts, values and targets arrive
    // once the board's thread has answered and the driver has read them from
    // the board (a slave on a busy bus may take a while); the Save buttons
    // wait for them. The window is attached to the evaluator's view from then
    // to its end.
    void setHandle(DevBoardHandle *handle);

    // Opens or raises the window of the board behind `handle` on tab `tab`
    // (GUI thread).
    template <typename Window> static void open(DevBoardHandle *handle, int tab)
    {
        openWith(handle, tab, [] { return static_cast<GaugeConfig *>(new Window()); });
    }

public slots:
    void slotEventScriptLoad(QString luaScript);
    void slotEventScriptSave(QString luaScript);
    void on_btnRs485Refresh_clicked();
    void on_btnRs485Save_clicked();
    void on_btnUserRefresh_clicked();
    void on_btnUserSave_clicked();
    void on_cbManual_stateChanged(int value);

protected:
    // The widgets of a model's form the shared part uses; one set of boxes per shaft.
    struct Shaft
    {
        QDoubleSpinBox *getData;
        QSpinBox *setData;
    };
    struct Form
    {
        QLabel *uuid;
        QLabel *firmwareDate;
        QLabel *serial;
        QTabWidget *tabs;
        QCheckBox *rs485Enabled;
        QSpinBox *rs485Address;
        QPushButton *rs485Save;   // enabled once the board's values are shown
        QLineEdit *userTag;
        QPushButton *userSave;    // likewise
        LuaWidgetEditor *luaEditor;
        LuaWidgetEditor *luaEvent;
        QList<Shaft> shafts;
    };

    explicit GaugeConfig(QWidget *parent = nullptr);
    // Called by the model's constructor after its form is set up.
    void bindForm(const Form &form);

    // A typed target (manual mode on the evaluator's side).
    void setShaftData(int shaft, int value);
    void showValueVar(int shaft, double value);
    void showValue(int shaft, ushort value);
    // A changed value or target from the evaluator's view, handed to the
    // model's slot of that shaft.
    virtual void toValueVar(int shaft, double value) = 0;
    virtual void toValue(int shaft, ushort value) = 0;

private:
    using Make = GaugeConfig *(*)();
    static void openWith(DevBoardHandle *handle, int tab, Make make);
    void requestSnapshot();
    void fill(const Snapshot &snapshot);
    void showRs485(const QByteArray &block);
    void viewValue(qint32 kind, quint16 index, const DevViewValue &value);
    void postEval(std::function<void(GaugeEval &)> job);
    // Hands `job` to the driver on the board's thread; false when the board is gone.
    bool postDriver(std::function<void(GaugeDriver &)> job);

    Form m_form {};
    QPointer<DevBoardHandle> m_handle;
    QString m_name;
    QList<double> m_values;
    QList<int> m_targets;
};
