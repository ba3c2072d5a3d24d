/*
 * Builds and drives the Ondrel's configuration window. open() keeps one window per board handle,
 * setDriver() fills the identity labels, and setEval() adds a page of rows only for each control
 * kind the board reports and subscribes to the handle's value and text signals. Those signals
 * arrive in slotViewValue and slotViewText, which dispatch by kind to per-kind slots that find the
 * row by index and update its widgets. User actions on manual outputs, output check boxes,
 * settings blocks and the device-events script go back as jobs posted to the driver, and none of
 * them posts anything while driver is null.
 */
#include "service/boards/ondrel/DevConfig.h"

#include "service/boards/ondrel/ControlScripts.h"
#include "service/boards/ondrel/DevConfigEdit.h"
#include "service/boards/ondrel/Driver.h"
#include "service/boards/pages/DevConfigPages.h"
#include "service/ui/WidgetFlash.h"
#include "ui_DevConfig.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSpinBox>
#include <QToolButton>

#include <cmath>

namespace DevOndrel_v1_00 {

namespace {

// Icon of every script button made by scriptButton().
const char *const ScriptIcon = ":/FeatherIcons/sliders.svg";

// What a hall rotary sensor's status code shows.
struct HallStatus
{
    // Matched against the status byte by hallStatus().
    quint8 code;
    // Text and style are applied to the row's status label when the status changes.
    const char *text;
    const char *style;
    // Becomes the read bar's maximum for this status, so the bar's range follows the sensor type
    // the status names.
    int maximum;
    bool magnet;   // the reading is a magnet's angle
};

// Codes not listed here make hallStatus() return nullptr, and slotHallRotary then falls back to a
// maximum of 1024.
const HallStatus HallStatuses[] = {
    {0, "Unknown", "color: gray;", 1024, false},
    {10, "AS5600 Found", "color: blue;", 4096, false},
    {11, "AS5600 Offline", "color: orange;", 4096, false},
    {12, "AS5600 Magnet Low", "color: magenta;", 4096, true},
    {13, "AS5600 Magnet Detected", "color: black;", 4096, true},
    {14, "AS5600 Magnet High", "color: red;", 4096, true},
    {20, "MT6701 Found", "color: blue;", 16384, false},
    {21, "MT6701 Offline", "color: orange;", 16384, false},
    {22, "MT6701 Magnet Low", "color: magenta;", 16384, true},
    {23, "MT6701 Magnet Detected", "color: black;", 16384, true},
    {24, "MT6701 Magnet High", "color: red;", 16384, true},
};

const HallStatus *hallStatus(quint8 code)
{
    // Linear scan that returns the first entry with a matching code; the table is small and the
    // codes are distinct.
    for (const HallStatus &s : HallStatuses)
        if (s.code == code)
            return &s;
    return nullptr;
}

// Values outside 0..65535 (or not numbers) are cut toward zero into range.
ushort toUShort(double value)
{
    // Written as !(value > 0) so that NaN, zero and negatives all return 0. For example, -3.7
    // gives 0, 12.9 gives 12 and 70000 gives 65535.
    if (!(value > 0))
        return 0;
    return value >= 65535.0 ? 65535 : ushort(std::trunc(value));
}

QLabel *numberLabel(const QString &name, int n)
{
    // The widget helpers create parentless widgets; each is reparented when a create*Tab function
    // adds it to a layout.
    auto *label = new QLabel(QString::number(n));
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QProgressBar *readBar(const QString &name, int maximum)
{
    auto *bar = new QProgressBar;
    bar->setObjectName(name);
    bar->setMinimumWidth(200);
    // The range starts at 0, so unsigned reads fit; slotHallRotary later changes the maximum.
    bar->setRange(0, maximum);
    bar->setValue(0);
    bar->setFormat(QStringLiteral("%v"));
    return bar;
}

QDoubleSpinBox *valueBox(const QString &name)
{
    auto *box = new QDoubleSpinBox;
    box->setObjectName(name);
    box->setMinimumWidth(100);
    box->setReadOnly(true);
    box->setAlignment(Qt::AlignCenter);
    box->setDecimals(3);
    // The read-only box shows up to three decimals, and values past ±99999.999 are clamped by the
    // spin box.
    box->setRange(-99999.999, 99999.999);
    box->setValue(0);
    box->setButtonSymbols(QAbstractSpinBox::NoButtons);
    return box;
}

QSpinBox *intBox(const QString &name, int minimum, int maximum, int width)
{
    auto *box = new QSpinBox;
    box->setObjectName(name);
    box->setMinimumWidth(width);
    box->setReadOnly(true);
    box->setAlignment(Qt::AlignCenter);
    // Callers pass 0..3600 for the compass and -4096..4096 for encoders; values set outside the
    // range are clamped by QSpinBox.
    box->setRange(minimum, maximum);
    box->setValue(0);
    box->setButtonSymbols(QAbstractSpinBox::NoButtons);
    return box;
}

QLineEdit *tagEdit(const QString &name, int width)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(name);
    edit->setMinimumWidth(width);
    edit->setReadOnly(true);
    return edit;
}

// Builds object names and titles, for example name2("lbAn%02d", 3) gives "lbAn03" and
// name22("cbInp%02d_%02d", 1, 8) gives "cbInp01_08".
QString name2(const char *pattern, int n) { return QString::asprintf(pattern, n); }
QString name22(const char *pattern, int a, int b) { return QString::asprintf(pattern, a, b); }

// Box k (from 1) of a block page: four to a grid row.
QGridLayout *blockBox(QGridLayout *grid, const QString &title, int k, int margin, int hSpacing, int vSpacing)
{
    auto *box = new QGroupBox(title);
    auto *layout = new QGridLayout(box);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setHorizontalSpacing(hSpacing);
    layout->setVerticalSpacing(vSpacing);
    // k counts from 1, so box 5 goes to grid row 1, column 0, and box 4 to row 0, column 3.
    grid->addWidget(box, (k - 1) / 4, (k - 1) % 4);
    return layout;
}

} // namespace

// Only wires the fixed widgets; the per-kind pages and the live connections are added later by
// setDriver() and setEval().
DevConfig::DevConfig(QWidget *parent) : QDialog(parent), ui(new Ui_DevOndrel_v1_00_DevConfig)
{
    ui->setupUi(this);
    // The window deletes itself on close, which nulls the QPointer kept by open() so that the next
    // open() builds a new window.
    setAttribute(Qt::WA_DeleteOnClose);
    // Makes the dialog a top-level window with its own frame instead of a child dialog.
    setWindowFlags(Qt::Window);
    connect(ui->widgetEthLocal, &WidgetEthLocal::onRefresh, this, &DevConfig::widgetEthLocalOnRefresh);
    connect(ui->widgetEthLocal, &WidgetEthLocal::onSave, this, &DevConfig::widgetEthLocalOnSave);
    connect(ui->widgetEthRemote, &WidgetEthRemote::onRefresh, this, &DevConfig::widgetEthRemoteOnRefresh);
    connect(ui->widgetEthRemote, &WidgetEthRemote::onSave, this, &DevConfig::widgetEthRemoteOnSave);
    connect(ui->widgetTagUser, &WidgetTagUser::onRefresh, this, &DevConfig::widgetTaguserOnRefresh);
    connect(ui->widgetTagUser, &WidgetTagUser::onSave, this, &DevConfig::widgetTaguserOnSave);
    // Qt 6.4's check box names its signal stateChanged.
    connect(ui->cbManual, &QCheckBox::stateChanged, this,
            [this](int state) { manualStateChanged(Qt::CheckState(state)); });
    // The pages come back for the kinds the board reports.
    while (ui->tabMain->count() > 0)
        ui->tabMain->removeTab(0);
}

DevConfig::~DevConfig()
{
    // The editor is closed before the rows and ui it may refer to are deleted.
    if (configEdit)
        configEdit->close();
    // Only when setEval() attached the view: the posted job undoes its setViewAttached(true) and
    // setRefreshAll(true).
    if (eval && driver)
        driver->post(ondrelJob([](Driver &d) {
            if (Eval *e = d.eval()) {
                e->setViewAttached(false);
                e->setRefreshAll(false);
            }
        }));
    // The row structs are owned by these lists and freed here; their widgets belong to the layouts
    // and go away with the dialog.
    qDeleteAll(analogRows);
    qDeleteAll(inputRows);
    qDeleteAll(encoderRows);
    qDeleteAll(outputRows);
    qDeleteAll(stepperRows);
    qDeleteAll(servoRows);
    qDeleteAll(compassRows);
    qDeleteAll(hallRotaryRows);
    qDeleteAll(pca9685Rows);
    delete ui;
}

void DevConfig::open(DevBoardHandle *handle, const BoardView &view, quint8 action)
{
    // Keyed by handle. QPointer turns null when a window deletes itself on close, so a stale entry
    // is never raised.
    static QHash<DevBoardHandle *, QPointer<DevConfig>> windows;
    // A board gone since its row's action opens nothing.
    if (!handle || !handle->isOpen())
        return;
    // operator[] inserts a null entry for a handle seen for the first time, and the assignment
    // below fills it.
    QPointer<DevConfig> &window = windows[handle];
    // Checking driver against the handle also rules out a window whose setDriver() was given
    // another handle under the same key.
    if (window && window->driver == handle) {
        window->setCurrentTab(action);
        window->raise();
        window->activateWindow();
        return;
    }
    // setDriver() must come before setEval(), since setEval() tests driver and connects to it.
    window = new DevConfig;
    window->setDriver(handle, view);
    window->setEval(view);
    window->setCurrentTab(action);
    window->show();
}

void DevConfig::setDriver(DevBoardHandle *handle, const BoardView &view)
{
    driver = handle;
    // With a null handle, driver stays null, and so setEval() builds no pages and every
    // driver-guarded action does nothing.
    if (!handle)
        return;
    modelName = view.name;
    userTagBlock = view.userTag;
    ethLocalBlock = view.ethLocal;
    ethRemoteBlock = view.ethRemote;
    setWindowTitle(view.name);
    // Each text ends at its first NUL and never runs into the next field.
    const auto field = [&view](int offset, int size) {
        const QByteArray bytes = view.identity.mid(offset, size);
        const qsizetype nul = bytes.indexOf('\0');
        return QString::fromUtf8(nul < 0 ? bytes : bytes.left(nul));
    };
    // The fields sit at offsets 0..12, 13..23 and 24..57, with sizes 13, 11 and 34.
    ui->lbDeviceUUID->setText(field(0, 13));
    ui->lbDeviceDate->setText(field(13, 11));
    ui->lbDeviceSerial->setText(field(24, 34));
    // Closing the board closes the window, which then deletes itself because of WA_DeleteOnClose.
    connect(handle, &DevBoardHandle::signalClosed, this, &QWidget::close);
}

void DevConfig::setEval(const BoardView &view)
{
    // When there is no evaluator, none of the pages, connections or event script below is set up,
    // and the destructor posts no detach job.
    eval = view.hasEval && driver;
    if (!eval)
        return;
    // The page order on tabMain follows these calls, each page only for a count above zero; input
    // and output counts are in banks of eight.
    createAnalogTab(view.count(KindAnalog));
    createInputTab(view.count(KindInput));
    createEncoderTab(view.count(KindEncoder));
    createOutputTab(view.count(KindOutput));
    // The patterns are in createValueTab's order: number label, value box, tag edit and script
    // button.
    static const char *stepper[4] = {"lbStep%02d", "edWriteStep%02d", "edStep%02d", "btnStep%02d"};
    static const char *servo[4] = {"lbServo%02d", "edWriteServo%02d", "edServo%02d", "btnServo%02d"};
    static const char *pca[4] = {"lbPca9685%02d", "edWritePca9685%02d", "edPca9685%02d", "btnPca9685%02d"};
    createValueTab(stepperRows, view.count(KindStepper), "Stepper Motor", ui->tabStepperMotor, ui->gridStepperMotor,
                   stepper, &DevConfig::btnSteppClicked);
    createValueTab(servoRows, view.count(KindServo), "Servo Motor", ui->tabServoMotor, ui->gridServoMotor, servo,
                   &DevConfig::btnServoClicked);
    createCompassTab(view.count(KindCompass));
    createHallRotaryTab(view.count(KindHallRotary));
    createValueTab(pca9685Rows, view.count(KindPca9685), "PCA9685", ui->tabPca9685, ui->gridPca9685, pca,
                   &DevConfig::btnPca9685Clicked);

    // Of the view value, only status, read and write are passed on.
    connect(driver, &DevBoardHandle::signalViewValue, this, [this](qint32 kind, quint16 index, const DevViewValue &v) {
        slotViewValue(kind, index, v.status, v.read, v.write);
    });
    connect(driver, &DevBoardHandle::signalViewText, this, &DevConfig::slotViewText);

    // Hides a settings widget the board has no block for; otherwise the refresh lambda emits the
    // widget's onRefresh signal, which the constructor connected to the matching OnRefresh slot.
    const auto settings = [](QWidget *widget, int count, auto refresh) {
        widget->setVisible(count != 0);
        if (count != 0)
            emit refresh();
    };
    settings(ui->widgetEthLocal, view.ethLocalCount, [this] { emit ui->widgetEthLocal->onRefresh(); });
    settings(ui->widgetEthRemote, view.ethRemoteCount, [this] { emit ui->widgetEthRemote->onRefresh(); });
    settings(ui->widgetTagUser, view.userTagCount, [this] { emit ui->widgetTagUser->onRefresh(); });

    ui->luaEvent->setTemplate(ControlScripts::eventTemplate());
    // Loading and saving both reach the driver through postEventScript().
    ui->luaEvent->setScript(view.eventScript);
    ui->luaEvent->setMode(1);
    connect(ui->luaEvent, &LuaWidgetEditor::signalScriptLoad, this, &DevConfig::slotEventScriptLoad);
    connect(ui->luaEvent, &LuaWidgetEditor::signalScriptSave, this, &DevConfig::slotEventScriptSave);
    connect(driver, &DevBoardHandle::signalScriptResult, ui->luaEvent, &LuaWidgetEditor::slotScriptResult);
    connect(driver, &DevBoardHandle::signalScriptDebug, ui->luaEvent, &LuaWidgetEditor::slotScriptDebug);

    // Every tag and value once, then each change while the window is open.
    driver->post(ondrelJob([](Driver &d) {
        // The view is attached before refreshAll so that the values it sends are delivered to this
        // window.
        if (Eval *e = d.eval()) {
            e->setViewAttached(true);
            e->refreshAll();
            e->setRefreshAll(true);
        }
    }));
    // Shows the first page that was added, whichever kind that is.
    ui->tabMain->setCurrentIndex(0);
}

DevConfigEdit *DevConfig::configEditor() const
{
    return configEdit;
}

void DevConfig::setCurrentTab(uchar index)
{
    // Indices past the widget's count leave the current tab unchanged, so an unknown action still
    // opens the window.
    if (index < ui->tabWidget->count())
        ui->tabWidget->setCurrentIndex(int(index));
}

// ---------------------------------------------------------------------------
// Pages

QToolButton *DevConfig::scriptButton(const QString &name, int port, void (DevConfig::*clicked)())
{
    auto *button = new QToolButton;
    button->setObjectName(name);
    button->setIcon(QIcon(QString::fromLatin1(ScriptIcon)));
    // openEditor() reads this zero-based port back from the clicked button; banked kinds also set
    // a "bank" property.
    button->setProperty("port", port);
    connect(button, &QToolButton::clicked, this, clicked);
    return button;
}

void DevConfig::createAnalogTab(int count)
{
    if (count <= 0)
        return;
    ui->tabMain->addTab(ui->tabAnalog, QStringLiteral("Analog"));
    // Rows are numbered from 1 in names and labels but from 0 in the list and the port property.
    // Row n goes to grid row 2n, so row 1 is in grid row 2.
    for (int n = 1; n <= count; ++n) {
        auto *row = new AnalogRow;
        analogRows.append(row);
        row->numberLabel = numberLabel(name2("lbAn%02d", n), n);
        // Analog reads are shown on a 0..1023 bar.
        row->readBar = readBar(name2("pbReadAn%02d", n), 1023);
        row->writeBox = valueBox(name2("edWriteAn%02d", n));
        row->tagEdit = tagEdit(name2("edAna%02d", n), 300);
        row->scriptButton = scriptButton(name2("btnAna%02d", n), n - 1, &DevConfig::btnAnaClicked);
        QWidget *widgets[] = {row->numberLabel, row->readBar, row->writeBox, row->tagEdit, row->scriptButton};
        for (int c = 0; c < 5; ++c)
            ui->gridAnalog->addWidget(widgets[c], 2 * n, c);
    }
}

void DevConfig::createValueTab(QList<ValueRow *> &rows, int count, const char *caption, QWidget *page,
                               QGridLayout *grid, const char *names[4], void (DevConfig::*clicked)())
{
    if (count <= 0)
        return;
    ui->tabMain->addTab(page, QString::fromLatin1(caption));
    // The row at list position n-1 matches the channel index n-1 used by the value and text slots.
    for (int n = 1; n <= count; ++n) {
        auto *row = new ValueRow;
        rows.append(row);
        row->numberLabel = numberLabel(name2(names[0], n), n);
        row->valueBox = valueBox(name2(names[1], n));
        row->tagEdit = tagEdit(name2(names[2], n), 300);
        row->scriptButton = scriptButton(name2(names[3], n), n - 1, clicked);
        QWidget *widgets[] = {row->numberLabel, row->valueBox, row->tagEdit, row->scriptButton};
        for (int c = 0; c < 4; ++c)
            grid->addWidget(widgets[c], 2 * n, c);
    }
}

void DevConfig::createCompassTab(int count)
{
    if (count <= 0)
        return;
    ui->tabMain->addTab(ui->tabCompass, QStringLiteral("Compass"));
    for (int n = 1; n <= count; ++n) {
        auto *row = new CompassRow;
        compassRows.append(row);
        row->numberLabel = numberLabel(name2("lbCompass%02d", n), n);
        // The compass value is shown in the 0..3600 range that the compass template gives for 0 to
        // 360 degrees.
        row->valueBox = intBox(name2("edWriteCompass%02d", n), 0, 3600, 100);
        row->tagEdit = tagEdit(name2("edCompass%02d", n), 300);
        row->scriptButton = scriptButton(name2("btnCompass%02d", n), n - 1, &DevConfig::btnCompassClicked);
        QWidget *widgets[] = {row->numberLabel, row->valueBox, row->tagEdit, row->scriptButton};
        for (int c = 0; c < 4; ++c)
            ui->gridCompass->addWidget(widgets[c], 2 * n, c);
    }
}

void DevConfig::createHallRotaryTab(int count)
{
    if (count <= 0)
        return;
    ui->tabMain->addTab(ui->tabHallRotary, QStringLiteral("Hall Rotary"));
    for (int n = 1; n <= count; ++n) {
        auto *row = new HallRotaryRow;
        hallRotaryRows.append(row);
        row->numberLabel = numberLabel(name2("lbHallRotary%02d", n), n);
        // This placeholder stays until the first status that hallStatus() knows.
        row->statusLabel = new QLabel(QStringLiteral("-- getting the status --"));
        row->statusLabel->setObjectName(name2("lbHallRotaryStatus%02d", n));
        row->statusLabel->setAlignment(Qt::AlignCenter);
        // This starting maximum is replaced on the first status change in slotHallRotary.
        row->readBar = readBar(name2("pbReadHallRotary%02d", n), 65535);
        row->writeBox = valueBox(name2("edWriteHallRotary%02d", n));
        row->tagEdit = tagEdit(name2("edHallRotary%02d", n), 300);
        row->scriptButton = scriptButton(name2("btnHallRotary%02d", n), n - 1, &DevConfig::btnHallRotaryClicked);
        QWidget *widgets[] = {row->numberLabel, row->statusLabel, row->readBar,
                              row->writeBox,    row->tagEdit,     row->scriptButton};
        for (int c = 0; c < 6; ++c)
            ui->gridHallRotary->addWidget(widgets[c], 2 * n, c);
    }
}

void DevConfig::createInputTab(int banks)
{
    if (banks <= 0)
        return;
    ui->tabMain->addTab(ui->tabInput, QStringLiteral("Input"));
    // Rows are appended bank by bank, eight each, so bank b (from 1) port p (from 0) is at list
    // position (b-1)*8+p; bank 2 port 3 is at position 11.
    for (int b = 1; b <= banks; ++b) {
        QGridLayout *box = blockBox(ui->gridInput, name2("Input Block - %02d", b), b, 2, 2, 2);
        for (int p = 0; p < 8; ++p) {
            auto *row = new InputRow;
            inputRows.append(row);
            row->checkBox = new QCheckBox(QString::number(p + 1));
            row->checkBox->setObjectName(name22("cbInp%02d_%02d", b, p + 1));
            // Together with the disabled state, this makes the box show the input state only; the
            // user cannot toggle it.
            row->checkBox->setAttribute(Qt::WA_TransparentForMouseEvents);
            row->checkBox->setFocusPolicy(Qt::NoFocus);
            row->checkBox->setEnabled(false);
            row->tagEdit = tagEdit(name22("edInp%02d_%02d", b, p + 1), 160);
            row->scriptButton = scriptButton(name22("btnAn%02d_%02d", b, p + 1), p, &DevConfig::btnInpClicked);
            // Stored zero-based while the object names use b and p+1; openEditor() reads it for
            // banked kinds.
            row->scriptButton->setProperty("bank", b - 1);
            box->addWidget(row->checkBox, p, 0);
            box->addWidget(row->tagEdit, p, 1);
            box->addWidget(row->scriptButton, p, 2);
        }
    }
}

void DevConfig::createOutputTab(int banks)
{
    if (banks <= 0)
        return;
    ui->tabMain->addTab(ui->tabOutput, QStringLiteral("Output"));
    for (int b = 1; b <= banks; ++b) {
        QGridLayout *box = blockBox(ui->gridOutput, name2("Output Block - %02d", b), b, 2, 2, 2);
        for (int p = 0; p < 8; ++p) {
            auto *row = new OutputRow;
            outputRows.append(row);
            row->checkBox = new QCheckBox(QString::number(p + 1));
            row->checkBox->setObjectName(name22("cbOut%02d_%02d", b, p + 1));
            // slotCbOutClicked() reads these to pick the frame byte and bit.
            row->checkBox->setProperty("bank", b - 1);
            row->checkBox->setProperty("port", p);
            row->checkBox->setCheckable(true);
            // The boxes stay disabled until manualStateChanged() enables them.
            row->checkBox->setEnabled(false);
            connect(row->checkBox, &QCheckBox::clicked, this, &DevConfig::slotCbOutClicked);
            row->tagEdit = tagEdit(name22("edOut%02d_%02d", b, p + 1), 160);
            row->scriptButton = scriptButton(name22("btnOut%02d_%02d", b, p + 1), p, &DevConfig::btnOutClicked);
            row->scriptButton->setProperty("bank", b - 1);
            box->addWidget(row->checkBox, p, 0);
            box->addWidget(row->tagEdit, p, 1);
            box->addWidget(row->scriptButton, p, 2);
        }
    }
}

void DevConfig::createEncoderTab(int count)
{
    if (count <= 0)
        return;
    ui->tabMain->addTab(ui->tabEncoder, QStringLiteral("Encoder"));
    QGridLayout *box = nullptr;
    for (int e = 1; e <= count; ++e) {
        // Four encoders per box. Encoder 5 gives r = 0, which opens box 2 and is labelled "1"
        // there.
        const int r = (e - 1) % 4;
        if (r == 0)
            box = blockBox(ui->gridEncoder, name2("Encoder Block - %02d", (e - 1) / 4 + 1), (e - 1) / 4 + 1, 1, 1, 0);
        auto *row = new EncoderRow;
        encoderRows.append(row);
        row->numberLabel = new QLabel(QString::number(r + 1));
        row->numberLabel->setObjectName(name2("lbEnc%02d", e));
        row->valueBox = intBox(name2("sbEnc%02d", e), -4096, 4096, 36);
        row->tagEdit = tagEdit(name2("edEnc%02d", e), 145);
        row->scriptButton = scriptButton(name2("btnEnc%02d", e), e - 1, &DevConfig::btnEncClicked);
        box->addWidget(row->numberLabel, r, 0);
        box->addWidget(row->valueBox, r, 1);
        box->addWidget(row->tagEdit, r, 2);
        box->addWidget(row->scriptButton, r, 3);
    }
}

// ---------------------------------------------------------------------------
// Script editors

void DevConfig::openEditor(ControlKind kind, bool banked)
{
    // The slot is reached only through a script button's click, whose properties name the control.
    auto *button = qobject_cast<QToolButton *>(sender());
    // While configEdit is set, further clicks open nothing, so only one editor exists at a time.
    if (!button || configEdit || !driver)
        return;
    const int port = button->property("port").toInt();
    // Non-banked kinds pass bank 0, and their port property carries the channel index.
    const int bank = banked ? button->property("bank").toInt() : 0;
    configEdit = new DevConfigEdit(driver, this);
    configEdit->setControl(kind, uchar(bank), uchar(port));
    configEdit->show();
}

void DevConfig::btnAnaClicked() { openEditor(KindAnalog, false); }
void DevConfig::btnInpClicked() { openEditor(KindInput, true); }
void DevConfig::btnEncClicked() { openEditor(KindEncoder, false); }
void DevConfig::btnOutClicked() { openEditor(KindOutput, true); }
void DevConfig::btnSteppClicked() { openEditor(KindStepper, false); }
void DevConfig::btnServoClicked() { openEditor(KindServo, false); }
void DevConfig::btnCompassClicked() { openEditor(KindCompass, false); }
void DevConfig::btnHallRotaryClicked() { openEditor(KindHallRotary, false); }
void DevConfig::btnPca9685Clicked() { openEditor(KindPca9685, false); }

// ---------------------------------------------------------------------------
// Live values

void DevConfig::slotViewValue(qint32 kind, quint16 index, qint32 status, double read, double write)
{
    // Analog and hall rotary reads, and compass and PCA9685 writes, go through toUShort, so 1023.6
    // becomes 1023 and -1 becomes 0. Inputs show read, outputs show write, and both treat any
    // nonzero value as on.
    switch (kind) {
    case KindAnalog: slotAnalog(uchar(index), toUShort(read), write); break;
    case KindInput: slotInput(index, read != 0); break;
    case KindEncoder: slotEncoder(uchar(index), int(read)); break;
    case KindOutput: slotOutput(index, write != 0); break;
    case KindStepper: slotStepperMotor(uchar(index), write); break;
    case KindServo: slotServoMotor(uchar(index), write); break;
    case KindCompass: slotCompass(uchar(index), toUShort(write)); break;
    case KindHallRotary: slotHallRotary(uchar(index), uchar(status), toUShort(read), write); break;
    case KindPca9685: slotPca9685(uchar(index), toUShort(write)); break;
    default: break;
    }
}

// Unknown kinds are dropped, as in slotViewValue.
void DevConfig::slotViewText(qint32 kind, quint16 index, const QString &text)
{
    switch (kind) {
    case KindAnalog: slotAnalogTag(uchar(index), text); break;
    case KindInput: slotInputTag(index, text); break;
    case KindEncoder: slotEncoderTag(uchar(index), text); break;
    case KindOutput: slotOutputTag(index, text); break;
    case KindStepper: slotStepperMotorTag(uchar(index), text); break;
    case KindServo: slotServoMotorTag(uchar(index), text); break;
    case KindCompass: slotCompassTag(uchar(index), text); break;
    case KindHallRotary: slotHallRotaryTag(uchar(index), text); break;
    case KindPca9685: slotPca9685Tag(uchar(index), text); break;
    default: break;
    }
}

void DevConfig::setTag(QLineEdit *edit, const QString &text, bool flash)
{
    if (!edit)
        return;
    if (flash)
        flashWidget(edit);
    edit->setText(text);
    // The tooltip shows the whole tag when the edit is too narrow for it.
    edit->setToolTip(text);
}

void DevConfig::slotAnalog(uchar index, ushort read, double write)
{
    AnalogRow *row = rowAt(analogRows, index);
    if (!row)
        return;
    // The tag edit flashes on every value update, so activity is visible even when the value does
    // not change.
    flashWidget(row->tagEdit);
    if (row->readBar)
        row->readBar->setValue(read);
    if (row->writeBox)
        row->writeBox->setValue(write);
}

void DevConfig::slotInput(ushort index, bool value)
{
    InputRow *row = rowAt(inputRows, index);
    if (!row)
        return;
    flashWidget(row->tagEdit);
    if (row->checkBox)
        row->checkBox->setChecked(value);
}

void DevConfig::slotOutput(ushort index, bool value)
{
    OutputRow *row = rowAt(outputRows, index);
    if (!row)
        return;
    flashWidget(row->tagEdit);
    if (row->checkBox)
        row->checkBox->setChecked(value);
}

void DevConfig::slotEncoder(uchar index, int value)
{
    EncoderRow *row = rowAt(encoderRows, index);
    if (!row)
        return;
    flashWidget(row->tagEdit);
    if (row->valueBox)
        row->valueBox->setValue(value);
}

void DevConfig::slotStepperMotor(uchar index, double value)
{
    if (ValueRow *row = rowAt(stepperRows, index)) {
        flashWidget(row->tagEdit);
        if (row->valueBox)
            row->valueBox->setValue(value);
    }
}

void DevConfig::slotServoMotor(uchar index, double value)
{
    if (ValueRow *row = rowAt(servoRows, index)) {
        flashWidget(row->tagEdit);
        if (row->valueBox)
            row->valueBox->setValue(value);
    }
}

void DevConfig::slotPca9685(uchar index, ushort value)
{
    if (ValueRow *row = rowAt(pca9685Rows, index)) {
        flashWidget(row->tagEdit);
        if (row->valueBox)
            row->valueBox->setValue(double(value));
    }
}

void DevConfig::slotCompass(uchar index, ushort value)
{
    if (CompassRow *row = rowAt(compassRows, index)) {
        flashWidget(row->tagEdit);
        if (row->valueBox)
            row->valueBox->setValue(value);
    }
}

void DevConfig::slotHallRotary(uchar index, uchar status, ushort read, double write)
{
    HallRotaryRow *row = rowAt(hallRotaryRows, index);
    if (!row)
        return;
    // Label, bar range and reset are applied only when the status differs from the last one seen,
    // not on every update.
    if (row->statusLabel && status != row->lastStatus) {
        row->lastStatus = status;
        const HallStatus *s = hallStatus(status);
        // For an unknown code, the label keeps its previous text while the bar falls back to a
        // 1024 maximum.
        if (s) {
            row->statusLabel->setText(QString::fromLatin1(s->text));
            row->statusLabel->setStyleSheet(QString::fromLatin1(s->style));
        }
        if (row->readBar) {
            row->readBar->setMaximum(s ? s->maximum : 1024);
            if (!s || !s->magnet)
                row->readBar->setValue(0);
        }
    }
    flashWidget(row->tagEdit);
    // The read is set after any status handling, so the bar ends showing the new read within the
    // new range.
    if (row->readBar)
        row->readBar->setValue(read);
    if (row->writeBox)
        row->writeBox->setValue(write);
}

void DevConfig::slotAnalogTag(uchar index, QString value)
{
    if (AnalogRow *row = rowAt(analogRows, index))
        setTag(row->tagEdit, value, false);
}

void DevConfig::slotInputTag(ushort index, QString value)
{
    if (InputRow *row = rowAt(inputRows, index))
        setTag(row->tagEdit, value, false);
}

void DevConfig::slotEncoderTag(uchar index, QString value)
{
    if (EncoderRow *row = rowAt(encoderRows, index))
        setTag(row->tagEdit, value, false);
}

void DevConfig::slotOutputTag(ushort index, QString value)
{
    if (OutputRow *row = rowAt(outputRows, index))
        setTag(row->tagEdit, value, false);
}

void DevConfig::slotStepperMotorTag(uchar index, QString value)
{
    if (ValueRow *row = rowAt(stepperRows, index))
        setTag(row->tagEdit, value, false);
}

void DevConfig::slotServoMotorTag(uchar index, QString value)
{
    if (ValueRow *row = rowAt(servoRows, index))
        setTag(row->tagEdit, value, false);
}

void DevConfig::slotCompassTag(uchar index, QString value)
{
    if (CompassRow *row = rowAt(compassRows, index))
        setTag(row->tagEdit, value, false);
}

void DevConfig::slotHallRotaryTag(uchar index, QString value)
{
    // Hall rotary tags flash when they change; every other kind sets its tag without a flash.
    if (HallRotaryRow *row = rowAt(hallRotaryRows, index))
        setTag(row->tagEdit, value, true);
}

void DevConfig::slotPca9685Tag(uchar index, QString value)
{
    if (ValueRow *row = rowAt(pca9685Rows, index))
        setTag(row->tagEdit, value, false);
}

// ---------------------------------------------------------------------------
// Manual outputs

void DevConfig::manualStateChanged(Qt::CheckState value)
{
    // The driver is told "on" only for Checked, while the boxes are enabled for any state except
    // Unchecked.
    const bool on = value == Qt::Checked;
    if (driver)
        driver->post(ondrelJob([on](Driver &d) {
            if (Eval *e = d.eval())
                e->setManualOutputs(on);
        }));
    for (OutputRow *row : std::as_const(outputRows))
        if (row && row->checkBox)
            row->checkBox->setEnabled(value != Qt::Unchecked);
}

void DevConfig::slotCbOutClicked(bool checked)
{
    auto *box = qobject_cast<QCheckBox *>(sender());
    if (!box || !driver)
        return;
    const int bank = box->property("bank").toInt();
    const int port = box->property("port").toInt();
    // Ports above 7 do not fit a bit of one frame byte, so they are ignored.
    if (bank < 0 || port < 0 || port > 7)
        return;
    // Bank b is byte 1 + b of the output frame, byte 0 its send flag; a bank
    // the frame has no room for is ignored.
    driver->post(ondrelJob([bank, port, checked](Driver &d) {
        Eval *e = d.eval();
        if (!e)
            return;
        QByteArray &frame = e->frame(KindOutput);
        if (1 + bank >= frame.size())
            return;
        // Port 3 gives bit 0x08, and bank 1 is frame byte 2. Only that bit is set or cleared, and
        // byte 0 is raised so that the frame is sent.
        const char bit = char(1 << port);
        frame[1 + bank] = checked ? char(frame[1 + bank] | bit) : char(frame[1 + bank] & ~bit);
        frame[0] = 1;
    }));
}

// ---------------------------------------------------------------------------
// Settings blocks

void DevConfig::saveBlock(DevDriver::SettingsBlockKind which, QByteArray &kept,
                          const std::function<bool(QByteArray &)> &store, const QString &stored)
{
    // Works on a copy, so a failed store or post leaves the kept block as it was.
    QByteArray block = kept;
    if (!store(block)) {
        DevConfigPages::showNotice(modelName, DevConfigPages::notReadNotice());
        return;
    }
    // A false result from post, like a null driver, is reported as the board being gone.
    if (!driver || !driver->post([which, block](DevDriver &d) { d.setSettingsBlock(which, block); })) {
        DevConfigPages::showNotice(modelName, DevConfigPages::goneNotice());
        return;
    }
    // The kept block is updated only after the job is posted; the given notice is shown only in
    // that case.
    kept = block;
    DevConfigPages::showNotice(modelName, stored);
}

void DevConfig::widgetEthLocalOnRefresh()
{
    if (!driver)
        return;
    // The block is read on the driver side, and the callback runs with this window as context,
    // replacing the kept block and the widget's contents.
    driver->request<QByteArray>([](DevDriver &d) { return d.ethLocalBlock(); }, this, [this](const QByteArray &block) {
        ethLocalBlock = block;
        ui->widgetEthLocal->showBlock(block);
    });
}

void DevConfig::widgetEthLocalOnSave()
{
    // The network blocks show the restart notice when saved; the user tag block shows the accepted
    // notice instead.
    saveBlock(DevDriver::SettingsEthLocal, ethLocalBlock,
              [this](QByteArray &block) { return ui->widgetEthLocal->storeBlock(block); },
              DevConfigPages::restartNotice());
}

void DevConfig::widgetEthRemoteOnRefresh()
{
    if (!driver)
        return;
    driver->request<QByteArray>([](DevDriver &d) { return d.ethRemoteBlock(); }, this, [this](const QByteArray &block) {
        ethRemoteBlock = block;
        ui->widgetEthRemote->showBlock(block);
    });
}

void DevConfig::widgetEthRemoteOnSave()
{
    saveBlock(DevDriver::SettingsEthRemote, ethRemoteBlock,
              [this](QByteArray &block) { return ui->widgetEthRemote->storeBlock(block); },
              DevConfigPages::restartNotice());
}

void DevConfig::widgetTaguserOnRefresh()
{
    if (!driver)
        return;
    driver->request<QByteArray>([](DevDriver &d) { return d.userTagBlock(); }, this, [this](const QByteArray &block) {
        userTagBlock = block;
        ui->widgetTagUser->showBlock(block);
    });
}

void DevConfig::widgetTaguserOnSave()
{
    saveBlock(DevDriver::SettingsUserTag, userTagBlock,
              [this](QByteArray &block) { return ui->widgetTagUser->storeBlock(block); },
              DevConfigPages::acceptedNotice());
}

// ---------------------------------------------------------------------------
// Device-events script

void DevConfig::slotEventScriptLoad(QString luaScript)
{
    postEventScript(luaScript, false);
}

void DevConfig::slotEventScriptSave(QString luaScript)
{
    postEventScript(luaScript, true);
}

void DevConfig::postEventScript(const QString &script, bool save)
{
    if (!driver)
        return;
    // The script and the save flag are copied into the job, which runs on the driver side.
    driver->post(ondrelJob([script, save](Driver &d) {
        Eval *e = d.eval();
        if (!e)
            return;
        // A text that does not load never takes a good script's place (the
        // error stays shown, nothing is written).
        const QString before = e->scriptText(DevEval::EventScriptKey);
        e->loadEventScript(script);
        // An empty script is always kept. A failed load is undone only when there was an earlier
        // text to restore, so a first failing script stays in place.
        if (!script.isEmpty() && !e->hasEventEngine() && !before.isEmpty()) {
            e->setScriptText(DevEval::EventScriptKey, before);
            return;
        }
        // Saving happens only after a load that was kept, so a load call never writes.
        if (save)
            e->saveScripts();
    }));
}

} // namespace DevOndrel_v1_00
