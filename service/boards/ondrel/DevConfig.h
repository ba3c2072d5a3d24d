#pragma once

#include "service/boards/ondrel/BoardView.h"
#include "service/devices/DevDriver.h"

#include <QDialog>
#include <QList>
#include <QPointer>

#include <functional>

class QCheckBox;
class QDoubleSpinBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QSpinBox;
class QToolButton;
class Ui_DevOndrel_v1_00_DevConfig;

namespace DevOndrel_v1_00 {

class DevConfigEdit;

// The widgets of one control's row on a resource page (not owned).
struct AnalogRow
{
    QLabel *numberLabel = nullptr;
    QProgressBar *readBar = nullptr;
    QDoubleSpinBox *writeBox = nullptr;
    QLineEdit *tagEdit = nullptr;
    QToolButton *scriptButton = nullptr;
};

struct ValueRow   // stepper, servo and PCA9685 rows
{
    QLabel *numberLabel = nullptr;
    QDoubleSpinBox *valueBox = nullptr;
    QLineEdit *tagEdit = nullptr;
    QToolButton *scriptButton = nullptr;
};
using StepperRow = ValueRow;
using ServoRow = ValueRow;
using Pca9685Row = ValueRow;

struct CompassRow
{
    QLabel *numberLabel = nullptr;
    QSpinBox *valueBox = nullptr;
    QLineEdit *tagEdit = nullptr;
    QToolButton *scriptButton = nullptr;
};

struct EncoderRow
{
    QSpinBox *valueBox = nullptr;
    QLabel *numberLabel = nullptr;
    QLineEdit *tagEdit = nullptr;
    QToolButton *scriptButton = nullptr;
};

struct HallRotaryRow
{
    QLabel *numberLabel = nullptr;
    QLabel *statusLabel = nullptr;
    QProgressBar *readBar = nullptr;
    QDoubleSpinBox *writeBox = nullptr;
    QLineEdit *tagEdit = nullptr;
    QToolButton *scriptButton = nullptr;
    quint8 lastStatus = 0;
};

struct BitRow     // input and output rows
{
    QCheckBox *checkBox = nullptr;
    QLineEdit *tagEdit = nullptr;
    QToolButton *scriptButton = nullptr;
};
using InputRow = BitRow;
using OutputRow = BitRow;

// The configuration window of one Ondrel board: its identity above the pages
// of its settings blocks, one page per kind of control the board reports (live
// values, tags, a script button per control), an information page and the
// device-events script. It reaches the board only through its handle (jobs on
// the board's thread) and is closed when the board goes away.
class DevConfig : public QDialog
{
    Q_OBJECT

public:
    explicit DevConfig(QWidget *parent = nullptr);
    ~DevConfig() override;

    // GUI thread: raises the board's window on page `action` (0 settings,
    // 1 controls, 2 information), or makes it.
    static void open(DevBoardHandle *handle, const BoardView &view, quint8 action);

    // The board: its handle, name and identity (placeholders stay when the handle is null).
    void setDriver(DevBoardHandle *handle, const BoardView &view);
    // Builds the pages of the reported kinds and binds the live view; a view
    // without an evaluator leaves the window without pages.
    void setEval(const BoardView &view);
    void setCurrentTab(uchar index);

    // The control script editor open from this window, or null.
    DevConfigEdit *configEditor() const;

public slots:
    void widgetEthLocalOnRefresh();
    void widgetEthLocalOnSave();
    void widgetEthRemoteOnRefresh();
    void widgetEthRemoteOnSave();
    void widgetTaguserOnRefresh();
    void widgetTaguserOnSave();
    void slotEventScriptLoad(QString luaScript);
    void slotEventScriptSave(QString luaScript);
    // The board's reports, passed to the slots of their kind.
    void slotViewValue(qint32 kind, quint16 index, qint32 status, double read, double write);
    void slotViewText(qint32 kind, quint16 index, const QString &text);

private slots:
    void slotAnalog(uchar index, ushort read, double write);
    void slotAnalogTag(uchar index, QString value);
    void slotInput(ushort index, bool value);
    void slotInputTag(ushort index, QString value);
    void slotEncoder(uchar index, int value);
    void slotEncoderTag(uchar index, QString value);
    void slotOutput(ushort index, bool value);
    void slotOutputTag(ushort index, QString value);
    void slotStepperMotor(uchar index, double value);
    void slotStepperMotorTag(uchar index, QString value);
    void slotServoMotor(uchar index, double value);
    void slotServoMotorTag(uchar index, QString value);
    void slotCompass(uchar index, ushort value);
    void slotCompassTag(uchar index, QString value);
    void slotHallRotary(uchar index, uchar status, ushort read, double write);
    void slotHallRotaryTag(uchar index, QString value);
    void slotPca9685(uchar index, ushort value);
    void slotPca9685Tag(uchar index, QString value);
    void slotCbOutClicked(bool checked);
    void btnAnaClicked();
    void btnInpClicked();
    void btnEncClicked();
    void btnOutClicked();
    void btnSteppClicked();
    void btnServoClicked();
    void btnCompassClicked();
    void btnHallRotaryClicked();
    void btnPca9685Clicked();
    void manualStateChanged(Qt::CheckState value);

private:
    void createAnalogTab(int count);
    void createInputTab(int banks);
    void createEncoderTab(int count);
    void createOutputTab(int banks);
    void createValueTab(QList<ValueRow *> &rows, int count, const char *caption, QWidget *page, QGridLayout *grid,
                        const char *names[4], void (DevConfig::*clicked)());
    void createCompassTab(int count);
    void createHallRotaryTab(int count);
    QToolButton *scriptButton(const QString &name, int port, void (DevConfig::*clicked)());
    void openEditor(ControlKind kind, bool banked);
    // A panel's values into the block last shown (`kept`), then to the board;
    // the notice says `stored`, or why nothing was.
    void saveBlock(DevDriver::SettingsBlockKind which, QByteArray &kept,
                   const std::function<bool(QByteArray &)> &store, const QString &stored);
    void postEventScript(const QString &script, bool save);
    void setTag(QLineEdit *edit, const QString &text, bool flash);
    template <typename Row> static Row *rowAt(const QList<Row *> &rows, int index)
    {
        return index >= 0 && index < rows.size() ? rows.at(index) : nullptr;
    }

    Ui_DevOndrel_v1_00_DevConfig *ui;
    QPointer<DevBoardHandle> driver;
    bool eval = false;
    QString modelName;
    QByteArray userTagBlock;
    QByteArray ethLocalBlock;
    QByteArray ethRemoteBlock;
    QList<AnalogRow *> analogRows;
    QList<InputRow *> inputRows;
    QList<EncoderRow *> encoderRows;
    QList<OutputRow *> outputRows;
    QList<StepperRow *> stepperRows;
    QList<ServoRow *> servoRows;
    QList<CompassRow *> compassRows;
    QList<HallRotaryRow *> hallRotaryRows;
    QList<Pca9685Row *> pca9685Rows;
    QPointer<DevConfigEdit> configEdit;
};

} // namespace DevOndrel_v1_00
