#pragma once

#include "service/boards/radio_gauges/torvane/Tables.h"

#include <QDialog>
#include <QList>
#include <QPointer>

class DevBoardHandle;
class DevConfigPages;
class QLineEdit;
struct DevViewValue;
class Ui_DevTorvane_v4_00_DevConfig;

namespace DevTorvane_v4_00 {

// The configuration window of one Torvane radio panel: every switch, key,
// knob, lamp and display live over a picture of the panel, the four output
// test patterns, and the common settings and device-events pages. While it is
// open the board's evaluator is in window mode. It lives on the GUI thread,
// reaches the board only through its handle, and closes when the board goes.
//
// Counts and sums are the window's: each new window starts from 0. The
// evaluator numbers a control's presses and steps since the window attached,
// and the event slots take that running figure, so that a press or a knob
// step coalesced away by the handle (it keeps a control's latest report only)
// is still counted.
class DevConfig : public QDialog
{
    Q_OBJECT

public:
    explicit DevConfig(QWidget *parent = nullptr);
    // Leaves window mode (through the pages); the test mode stays with the board.
    ~DevConfig() override;

    // Opens the board's window on the page of the action, or raises the open one.
    static void open(DevBoardHandle *handle, quint8 action);

    // The board's name in the title, its identity texts in the header.
    void setDriver(DevBoardHandle *handle);
    // Binds the window to the board's evaluator: window mode, the live view,
    // the settings pages and the device-events script. No board: nothing.
    void attach();

    Ui_DevTorvane_v4_00_DevConfig *form() const { return ui; }
    int selectCount(int event) const { return event >= 0 && event < SelCount ? selectCounts[event] : 0; }
    int pushCount(int event) const { return event >= 0 && event < PushCount ? pushCounts[event] : 0; }
    int knobSum(int event) const { return event >= 0 && event < EncoderCount ? knobSums[event] : 0; }

public slots:
    // `count` / `sum`: the evaluator's figure since the window attached.
    void event_select(int event, bool value, int count);
    void event_push(int event, bool value, int count);
    void event_encoder(int event, signed char value, int sum);
    void event_rotative(int event, signed char value);
    void event_led(int event, bool value);
    void event_display(int event, const QString &value);

private slots:
    void on_btnDebuggerStop_clicked();
    void on_btnDebuggerEnableAll_clicked();
    void on_btnDebuggerDisableAll_clicked();
    void on_btnDebuggerStartCounter_clicked();

private:
    void showValue(qint32 kind, quint16 index, const DevViewValue &value);
    void showText(qint32 kind, quint16 index, const QString &text);
    void setDebuggerAction(int action);

    Ui_DevTorvane_v4_00_DevConfig *ui;
    QPointer<DevBoardHandle> handle;
    DevConfigPages *pages = nullptr;
    QList<QLineEdit *> selectMarkers, pushMarkers, encoderMarkers, ledMarkers, displayMarkers;
    QLineEdit *rotativeMarker = nullptr;
    int selectCounts[SelCount] = {};
    int pushCounts[PushCount] = {};
    int knobSums[EncoderCount] = {};
};

} // namespace DevTorvane_v4_00
