/*
 * Runs the Norva's configuration window, with at most one window per board: a static map keyed by
 * the board handle lets open raise the existing window instead of creating a second. setBoard
 * binds each tab's rows by widget name, connects the board's view signals to the row slots, and
 * posts one job that attaches the view and marks the output frame for a full send. All work on the
 * board itself goes through handle jobs that run against the driver's Eval. The board reports
 * values back as signalViewValue and signalViewText, which are sent by kind to rows indexed in the
 * order they were bound. The destructor posts the job that detaches the view.
 */
#include "service/boards/norva/DevConfig.h"

#include "service/boards/norva/DevConfigEdit.h"
#include "service/boards/norva/Driver.h"
#include "service/boards/pages/DevConfigPages.h"
#include "service/devices/DevBoardHandle.h"
#include "service/ui/WidgetFlash.h"

#include "ui_DevConfig.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHash>
#include <QSignalBlocker>

namespace DevNorva_v2_00 {

namespace {

// This assumes the board's driver is the Norva Driver; each caller checks for a null Eval.
Eval *evalOf(DevDriver &driver) { return static_cast<Driver &>(driver).eval(); }

// The output frame carries the intensity on its next write.
void markIntensity(QByteArray &frame, quint8 level)
{
    // A frame shorter than OutputFrameSize is left unchanged.
    if (frame.size() < Eval::OutputFrameSize)
        return;
    frame[Eval::OutputIntensity] = char(level);
    frame[Eval::OutputIntensityFlag] = 1;
    frame[Eval::OutputSendFlag] = 1;
}

// The pattern takes one number, or two when b is given; for example ("edInp%02d_%02d", 1, 8) gives
// "edInp01_08".
QString rowName(const char *pattern, int a, int b = -1)
{
    return b < 0 ? QString::asprintf(pattern, a) : QString::asprintf(pattern, a, b);
}

// The open window of each board, raised instead of opening a second one.
QHash<DevBoardHandle *, QPointer<DevConfig>> &openWindows()
{
    static QHash<DevBoardHandle *, QPointer<DevConfig>> windows;
    return windows;
}

} // namespace

DevConfig::DevConfig(QWidget *parent) : QDialog(parent), ui(new Ui_DevNorva_v2_00_DevConfig)
{
    ui->setupUi(this);
    // Closing the window deletes it, which runs the destructor and clears its entry in
    // openWindows.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Window);
}

DevConfig::~DevConfig()
{
    // An editor that is still open is deleted together with the window.
    if (configEdit)
        delete configEdit.data();
    if (handle) {
        // Manual outputs stay as the window left them.
        handle->post([](DevDriver &d) {
            if (Eval *e = evalOf(d)) {
                e->setViewAttached(false);
                e->setRefreshAll(false);
            }
        });
    }
    delete ui;
}

void DevConfig::open(DevBoardHandle *handle, quint8 action)
{
    // A board gone since its row's action opens nothing.
    if (!handle || !handle->isOpen())
        return;
    // Taking a reference creates the entry if there is none, so assigning to window records the
    // new window.
    QPointer<DevConfig> &window = openWindows()[handle];
    if (window && window->handle == handle) {
        window->setCurrentTab(action);
        window->raise();
        window->activateWindow();
        return;
    }
    window = new DevConfig();
    window->setBoard(handle);
    window->setCurrentTab(action);
    window->show();
}

void DevConfig::setBoard(DevBoardHandle *board)
{
    handle = board;
    if (!board)
        return;
    // The window closes when its board closes or is destroyed.
    connect(board, &DevBoardHandle::signalClosed, this, &QWidget::close);
    connect(board, &QObject::destroyed, this, &QWidget::close);
    setWindowTitle(board->name());
    // The identity block is fetched through a driver job, and the result reaches the lambda with
    // this window as context. It is split as bytes 0 to 13 for the UUID, 13 to 24 for the date and
    // 24 to IdentitySize for the serial; a shorter block leaves the labels as they are.
    board->request<QByteArray>([](DevDriver &d) { return static_cast<Driver &>(d).identityBlock(); }, this,
                               [this](const QByteArray &identity) {
                                   const auto field = [&](int offset, int end) {
                                       return DevDriver::fieldText(identity.constData() + offset, end - offset);
                                   };
                                   if (identity.size() < Driver::IdentitySize)
                                       return;
                                   ui->lbDeviceUUID->setText(field(0, 13));
                                   ui->lbDeviceDate->setText(field(13, 24));
                                   ui->lbDeviceSerial->setText(field(24, Driver::IdentitySize));
                               });
    // Rows are appended in bind order, and showValue's index selects from these lists, so every
    // row is kept even when its widgets are missing.
    bindAnalogRows();
    bindInputRows();
    bindEncoderRows();
    bindOutputRows();
    connect(board, &DevBoardHandle::signalViewValue, this, &DevConfig::showValue);
    connect(board, &DevBoardHandle::signalViewText, this, &DevConfig::showText);
    // One job, so that the board's next cycle sends one output write carrying
    // every value again and the intensity (the slider starts at 0; its change
    // is folded in here).
    {
        // The blocker stops valueChanged from posting its own sendOutputs job while the slider is
        // set.
        const QSignalBlocker quiet(ui->hsOutputIntensity);
        ui->hsOutputIntensity->setValue(intensity);
    }
    board->post([level = quint8(intensity)](DevDriver &d) {
        if (Eval *e = evalOf(d)) {
            e->refreshAll();
            e->setViewAttached(true);
            e->setRefreshAll(true);
            markIntensity(e->outputFrame(), level);
        }
    });
    // The settings and device-events pages; the events page's Save stores
    // every script of the board.
    pages = new DevConfigPages(board, {ui->widgetEthLocal, ui->widgetEthRemote, ui->widgetTagUser, ui->tabMain,
                                       ui->luaEvent},
                               this);
    // The save job runs on the driver and asks the Eval to save its scripts.
    pages->setSaveJob([](DevDriver &d) {
        if (Eval *e = evalOf(d))
            e->saveScripts();
    });
    pages->attach();
}

void DevConfig::setCurrentTab(quint8 index)
{
    ui->tabWidget->setCurrentIndex(index);
}

// port is zero-based, so the widgets named 01 use port 0.
void DevConfig::bindAnalogRows()
{
    for (int n = 1; n <= Eval::AnalogCount; ++n) {
        AnalogRow row;
        row.readBar = ui->tabAnalog->findChild<QProgressBar *>(rowName("pbReadAn%02d", n));
        row.writeBox = ui->tabAnalog->findChild<QDoubleSpinBox *>(rowName("edWriteAn%02d", n));
        row.tagEdit = ui->tabAnalog->findChild<QLineEdit *>(rowName("edAna%02d", n));
        row.scriptButton = ui->tabAnalog->findChild<QToolButton *>(rowName("btnAna%02d", n));
        if (row.scriptButton) {
            row.scriptButton->setProperty("port", n - 1);
            connect(row.scriptButton, &QToolButton::clicked, this, &DevConfig::btnAnaClicked);
        }
        analogRows.append(row);
    }
}

// Rows are ordered by bank, eight per bank, so row index = (bank-1)*8 + (port-1); for example
// edInp02_03 is row 10. The input check boxes only display state, so they are disabled.
void DevConfig::bindInputRows()
{
    for (int b = 1; b <= Eval::InputBankCount; ++b) {
        for (int p = 1; p <= 8; ++p) {
            InputRow row;
            row.tagEdit = ui->tabInput->findChild<QLineEdit *>(rowName("edInp%02d_%02d", b, p));
            row.checkBox = ui->tabInput->findChild<QCheckBox *>(rowName("cbInp%02d_%02d", b, p));
            if (row.checkBox)
                row.checkBox->setEnabled(false);
            row.scriptButton = ui->tabInput->findChild<QToolButton *>(rowName("btnInp%02d_%02d", b, p));
            if (row.scriptButton) {
                row.scriptButton->setProperty("bank", b - 1);
                row.scriptButton->setProperty("port", p - 1);
                connect(row.scriptButton, &QToolButton::clicked, this, &DevConfig::btnInpClicked);
            }
            inputRows.append(row);
        }
    }
}

// The encoder widgets come in groups of four; for example i=5 gives g=2 and r=2, so sbEnc02_02,
// and port 5.
void DevConfig::bindEncoderRows()
{
    for (int i = 0; i < Eval::EncoderCount; ++i) {
        const int g = i / 4 + 1, r = i % 4 + 1;
        EncoderRow row;
        row.valueBox = ui->tabEncoder->findChild<QSpinBox *>(rowName("sbEnc%02d_%02d", g, r));
        row.tagEdit = ui->tabEncoder->findChild<QLineEdit *>(rowName("edEnc%02d_%02d", g, r));
        row.scriptButton = ui->tabEncoder->findChild<QToolButton *>(rowName("btnEnc%02d_%02d", g, r));
        if (row.scriptButton) {
            row.scriptButton->setProperty("port", i);
            connect(row.scriptButton, &QToolButton::clicked, this, &DevConfig::btnEncClicked);
        }
        encoderRows.append(row);
    }
}

// The output boxes start disabled and are enabled only through cbManual.
void DevConfig::bindOutputRows()
{
    for (int b = 1; b <= Eval::OutputBankCount; ++b) {
        for (int p = 1; p <= 8; ++p) {
            OutputRow row;
            row.checkBox = ui->tabOutput->findChild<QCheckBox *>(rowName("cbOut%02d_%02d", b, p));
            if (row.checkBox) {
                row.checkBox->setProperty("bank", b - 1);
                row.checkBox->setProperty("port", p - 1);
                row.checkBox->setEnabled(false);
                connect(row.checkBox, &QCheckBox::clicked, this, &DevConfig::slotCbOutClicked);
            }
            row.tagEdit = ui->tabOutput->findChild<QLineEdit *>(rowName("edOut%02d_%02d", b, p));
            row.scriptButton = ui->tabOutput->findChild<QToolButton *>(rowName("btnOut%02d_%02d", b, p));
            if (row.scriptButton) {
                row.scriptButton->setProperty("bank", b - 1);
                row.scriptButton->setProperty("port", p - 1);
                connect(row.scriptButton, &QToolButton::clicked, this, &DevConfig::btnOutClicked);
            }
            outputRows.append(row);
        }
    }
}

// The index is narrowed to quint8, so anything above 0xFF is dropped here, and rowAt ignores any
// index past the end of the row list. Outputs show their write value; the other kinds show their
// read value, and analog rows show both.
void DevConfig::showValue(qint32 kind, quint16 index, const DevViewValue &value)
{
    if (index > 0xFF)
        return;
    switch (kind) {
    case KindAnalog:
        slotAnalog(quint8(index), quint16(value.read), value.write);
        break;
    case KindInput:
        slotInput(quint8(index), value.read != 0);
        break;
    case KindEncoder:
        slotEncoder(quint8(index), int(value.read));
        break;
    case KindOutput:
        slotOutput(quint8(index), value.write != 0);
        break;
    default:
        break;
    }
}

void DevConfig::showText(qint32 kind, quint16 index, const QString &text)
{
    if (index > 0xFF)
        return;
    switch (kind) {
    case KindAnalog:
        slotAnalogTag(quint8(index), text);
        break;
    case KindInput:
        slotInputTag(quint8(index), text);
        break;
    case KindEncoder:
        slotEncoderTag(quint8(index), text);
        break;
    case KindOutput:
        slotOutputTag(quint8(index), text);
        break;
    default:
        break;
    }
}

namespace {

// Returns null when the index is out of range, so the callers simply do nothing.
template <typename Row> const Row *rowAt(const QList<Row> &rows, quint8 index)
{
    return index < rows.size() ? &rows.at(index) : nullptr;
}

void showTag(QLineEdit *edit, const QString &value)
{
    if (!edit)
        return;
    edit->setText(value);
    edit->setToolTip(value);
}

void showCheck(QCheckBox *box, bool value)
{
    if (box)
        box->setChecked(value);
}

} // namespace

void DevConfig::slotAnalog(quint8 index, quint16 read, double write)
{
    if (const AnalogRow *row = rowAt(analogRows, index)) {
        flashWidget(row->tagEdit);
        if (row->readBar)
            row->readBar->setValue(read);
        if (row->writeBox)
            row->writeBox->setValue(write);
    }
}

void DevConfig::slotAnalogTag(quint8 index, const QString &value)
{
    if (const AnalogRow *row = rowAt(analogRows, index))
        showTag(row->tagEdit, value);
}

void DevConfig::slotInput(quint8 index, bool value)
{
    if (const InputRow *row = rowAt(inputRows, index)) {
        flashWidget(row->tagEdit);
        showCheck(row->checkBox, value);
    }
}

void DevConfig::slotInputTag(quint8 index, const QString &value)
{
    if (const InputRow *row = rowAt(inputRows, index))
        showTag(row->tagEdit, value);
}

void DevConfig::slotEncoder(quint8 index, int value)
{
    if (const EncoderRow *row = rowAt(encoderRows, index)) {
        flashWidget(row->tagEdit);
        if (row->valueBox)
            row->valueBox->setValue(value);
    }
}

void DevConfig::slotEncoderTag(quint8 index, const QString &value)
{
    if (const EncoderRow *row = rowAt(encoderRows, index))
        showTag(row->tagEdit, value);
}

void DevConfig::slotOutput(quint8 index, bool value)
{
    if (const OutputRow *row = rowAt(outputRows, index)) {
        flashWidget(row->tagEdit);
        showCheck(row->checkBox, value);
    }
}

void DevConfig::slotOutputTag(quint8 index, const QString &value)
{
    if (const OutputRow *row = rowAt(outputRows, index))
        showTag(row->tagEdit, value);
}

// Only one editor is open at a time, so a click while one is open does nothing.
void DevConfig::openEditor(int kind, int bank, int port)
{
    if (configEdit || !handle)
        return;
    configEdit = new DevConfigEdit(handle, this);
    configEdit->setControl(kind, quint8(bank), quint8(port));
    configEdit->show();
}

namespace {

// The script button that sent the click: its bank (0 when it has none) and port.
bool clickedButton(QObject *sender, int *bank, int *port)
{
    auto *button = qobject_cast<QToolButton *>(sender);
    if (!button)
        return false;
    *bank = button->property("bank").toInt();
    *port = button->property("port").toInt();
    return true;
}

} // namespace

// Analog and encoder rows have no bank, so the editor always gets bank 0.
void DevConfig::btnAnaClicked()
{
    int bank, port;
    if (clickedButton(sender(), &bank, &port))
        openEditor(KindAnalog, 0, port);
}

void DevConfig::btnInpClicked()
{
    int bank, port;
    if (clickedButton(sender(), &bank, &port))
        openEditor(KindInput, bank, port);
}

void DevConfig::btnEncClicked()
{
    int bank, port;
    if (clickedButton(sender(), &bank, &port))
        openEditor(KindEncoder, 0, port);
}

void DevConfig::btnOutClicked()
{
    int bank, port;
    if (clickedButton(sender(), &bank, &port))
        openEditor(KindOutput, bank, port);
}

// Bank -1 changes every bank; any other bank changes only that bank. With on set, the mask bits
// are ORed in; otherwise they are cleared. The intensity and the send flag are always written; the
// intensity flag only when asked. A mask of 0 leaves every bank byte unchanged.
void DevConfig::sendOutputs(int bank, quint8 mask, bool on, bool intensityFlag)
{
    if (!handle)
        return;
    const quint8 level = quint8(intensity);
    handle->post([bank, mask, on, intensityFlag, level](DevDriver &d) {
        Eval *e = evalOf(d);
        if (!e)
            return;
        QByteArray &frame = e->outputFrame();
        if (frame.size() < Eval::OutputFrameSize)
            return;
        for (int b = 0; b < Eval::OutputBankCount; ++b) {
            if (bank >= 0 && b != bank)
                continue;
            char &byte = frame[Eval::OutputFirstBank + b];
            byte = char(on ? quint8(byte) | mask : quint8(byte) & ~mask);
        }
        frame[Eval::OutputIntensity] = char(level);
        if (intensityFlag)
            frame[Eval::OutputIntensityFlag] = 1;
        frame[Eval::OutputSendFlag] = 1;
    });
}

void DevConfig::slotCbOutClicked(bool checked)
{
    auto *box = qobject_cast<QCheckBox *>(sender());
    if (!box)
        return;
    const int bank = box->property("bank").toInt();
    const int port = box->property("port").toInt();
    // Counted from 0; a place outside the frame changes nothing.
    if (bank < 0 || bank >= Eval::OutputBankCount || port < 0 || port > 7)
        return;
    // For example, port 3 gives mask 0x08.
    sendOutputs(bank, quint8(1u << port), checked, false);
}

void DevConfig::on_cbManual_stateChanged(int state)
{
    // The check boxes are enabled for every state except Unchecked, so PartiallyChecked enables
    // them too.
    const bool manual = state == Qt::Checked;
    if (handle)
        handle->post([manual](DevDriver &d) {
            if (Eval *e = evalOf(d))
                e->setManualOutputs(manual);
        });
    for (const OutputRow &row : std::as_const(outputRows))
        if (row.checkBox)
            row.checkBox->setEnabled(state != Qt::Unchecked);
}

void DevConfig::setAllOutputs(bool on)
{
    // If Manual was not already checked, checking it emits stateChanged right away, so the
    // manual-outputs job is posted before the outputs job below. setChecked does not emit clicked,
    // so the boxes do not send writes of their own.
    ui->cbManual->setChecked(true);
    for (const OutputRow &row : std::as_const(outputRows))
        showCheck(row.checkBox, on);
    sendOutputs(-1, 0xFF, on, true);
}

void DevConfig::on_btnTurnOnAll_clicked() { setAllOutputs(true); }
void DevConfig::on_btnTurnOffAll_clicked() { setAllOutputs(false); }

void DevConfig::on_hsOutputIntensity_valueChanged(int value)
{
    intensity = value;
    // Mask 0 changes no output bits, so this job only carries the new intensity, with its flag and
    // the send flag.
    sendOutputs(0, 0, true, true);
}

} // namespace DevNorva_v2_00
