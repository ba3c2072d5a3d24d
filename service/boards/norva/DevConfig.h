#pragma once

#include "service/boards/norva/DevConfigEdit.h"

#include <QDialog>
#include <QList>
#include <QPointer>

class DevBoardHandle;
class DevConfigPages;
class QCheckBox;
class QDoubleSpinBox;
class QLineEdit;
class QProgressBar;
class QSpinBox;
class QToolButton;
struct DevViewValue;
class Ui_DevNorva_v2_00_DevConfig;

namespace DevNorva_v2_00 {


// The configuration window of one Norva board: live view of every control,
// the control script editors, manual outputs with their intensity, the
// network and tag settings and the device-events script. It lives on the GUI
// thread and reaches the board only through its handle: jobs for the board's
// thread, values and results back as queued signals. It closes itself when the
// board goes away.
class DevConfig : public QDialog
{
    Q_OBJECT

public:
    struct AnalogRow
    {
        QProgressBar *readBar = nullptr;
        QDoubleSpinBox *writeBox = nullptr;
        QLineEdit *tagEdit = nullptr;
        QToolButton *scriptButton = nullptr;
    };
    struct InputRow
    {
        QCheckBox *checkBox = nullptr;
        QLineEdit *tagEdit = nullptr;
        QToolButton *scriptButton = nullptr;
    };
    struct EncoderRow
    {
        QSpinBox *valueBox = nullptr;
        QLineEdit *tagEdit = nullptr;
        QToolButton *scriptButton = nullptr;
    };
    using OutputRow = InputRow;

    explicit DevConfig(QWidget *parent = nullptr);
    ~DevConfig() override;

    // Binds the window to its board: identity in the header, rows, live view,
    // settings pages, intensity and the device-events script. Null: nothing.
    void setBoard(DevBoardHandle *handle);
    void setCurrentTab(quint8 index);

    // Opens the board's window on the given outer tab, or raises the open one.
    static void open(DevBoardHandle *handle, quint8 action);

    Ui_DevNorva_v2_00_DevConfig *form() const { return ui; }
    DevConfigEdit *configEditor() const { return configEdit; }
    int outputIntensity() const { return intensity; }

public slots:
    void slotAnalog(quint8 index, quint16 read, double write);
    void slotAnalogTag(quint8 index, const QString &value);
    void slotInput(quint8 index, bool value);
    void slotInputTag(quint8 index, const QString &value);
    void slotEncoder(quint8 index, int value);
    void slotEncoderTag(quint8 index, const QString &value);
    void slotOutput(quint8 index, bool value);
    void slotOutputTag(quint8 index, const QString &value);

private slots:
    void btnAnaClicked();
    void btnInpClicked();
    void btnEncClicked();
    void btnOutClicked();
    void slotCbOutClicked(bool checked);
    void on_cbManual_stateChanged(int state);
    void on_btnTurnOnAll_clicked();
    void on_btnTurnOffAll_clicked();
    void on_hsOutputIntensity_valueChanged(int value);

private:
    void bindAnalogRows();
    void bindInputRows();
    void bindEncoderRows();
    void bindOutputRows();
    void showValue(qint32 kind, quint16 index, const DevViewValue &value);
    void showText(qint32 kind, quint16 index, const QString &text);
    void setAllOutputs(bool on);
    // Changes the output frame on the board's thread: `bits` into the banks
    // (a bank of -1 sets all), the intensity, the send flag.
    void sendOutputs(int bank, quint8 mask, bool on, bool intensityFlag);
    void openEditor(int kind, int bank, int port);

    Ui_DevNorva_v2_00_DevConfig *ui;
    QPointer<DevBoardHandle> handle;
    int intensity = 15;
    QList<AnalogRow> analogRows;
    QList<InputRow> inputRows;
    QList<EncoderRow> encoderRows;
    QList<OutputRow> outputRows;
    QPointer<DevConfigEdit> configEdit;
    DevConfigPages *pages = nullptr;
};

} // namespace DevNorva_v2_00
