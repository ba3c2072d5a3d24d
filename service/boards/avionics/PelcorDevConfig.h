#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>

class DevBoardHandle;
class DevConfigPages;
class QFrame;
class QLineEdit;
struct DevViewValue;
class Ui_DevPelcor_v1_00_DevConfig;

namespace DevPelcor_v1_00 {

// The window of one Pelcor bezel: the settings and device-events pages, and
// the bezel view, where a marker over each key, knob, lamp and display of the
// pictures follows the board live (presses counted, knob steps summed, lamps
// and displays as the output frame has them) and four buttons run the lamp
// tests. It lives on the GUI thread, reaches the board only through its
// handle, and closes when the board goes away.
class DevConfig : public QDialog
{
    Q_OBJECT

public:
    static constexpr int InputCount = 101;
    static constexpr int EncoderCount = 23;
    static constexpr int OutputCount = 36;
    static constexpr int DisplayCount = 2;

    // The marker of each board event, by the event's number.
    static const QStringList &inputMarkers();
    static const QStringList &encoderMarkers();
    static const QStringList &outputMarkers();
    static const QStringList &displayMarkers();

    explicit DevConfig(QWidget *parent = nullptr);
    ~DevConfig() override;

    // Keeps the board and shows its name and identity. Null: nothing.
    void bind(DevBoardHandle *handle);
    // Puts the board in window mode with its events coming here, and
    // prepares the settings and device-events pages.
    void attach();
    void setCurrentTab(quint8 index);

    // Opens the board's window on the given page, or raises the open one.
    static void open(DevBoardHandle *handle, quint8 action);

    DevBoardHandle *boardHandle() const;
    Ui_DevPelcor_v1_00_DevConfig *form() const { return ui; }
    DevConfigPages *pages() const;

public slots:
    void event_input(int event, int value);
    void event_encoder(int event, int value);
    void event_output(int event, bool value);
    void event_display(int event, const QString &value);

private slots:
    void on_btnDebuggerStop_clicked();
    void on_btnDebuggerEnableAll_clicked();
    void on_btnDebuggerStartCounter_clicked();
    void on_btnDebuggerDisableAll_clicked();

private:
    void showValue(qint32 kind, quint16 index, const DevViewValue &value);
    void showText(qint32 kind, quint16 index, const QString &text);
    void setTestMode(int mode);
    QList<QLineEdit *> findMarkers(const QStringList &names) const;

    Ui_DevPelcor_v1_00_DevConfig *ui;
    QPointer<DevBoardHandle> handle;
    QPointer<DevConfigPages> m_pages;
    bool bezelShown = false;
    QList<QLineEdit *> inputs;
    QList<QLineEdit *> encoders;
    QList<QLineEdit *> outputs;
    QList<QLineEdit *> displays;
    QList<int> inputCount;
    QList<int> encoderSum;
};

} // namespace DevPelcor_v1_00
