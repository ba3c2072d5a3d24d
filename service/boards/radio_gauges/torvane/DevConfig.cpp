/*
 * Implements the Torvane window. Its marker lists are filled by looking up line edits by object
 * name in the form's frame, and at most one open window is kept per board handle. The board's view
 * signals arrive as (kind, index, value). showValue dispatches on the kind, and each event slot
 * checks the index, stores the running figure and updates its marker's text or enabled state. The
 * debugger buttons post a test action through the handle to the driver's evaluator.
 */
#include "service/boards/radio_gauges/torvane/DevConfig.h"

#include "service/boards/pages/DevConfigPages.h"
#include "service/boards/radio_gauges/torvane/Driver.h"
#include "service/devices/DevBoardHandle.h"

#include "ui_DevTorvaneConfig.h"

#include <QHash>
#include <QStringList>

namespace DevTorvane_v4_00 {

namespace {

// The markers of each kind of event, by event number.
const char *const SelectMarkers[SelCount] = {
    "sel_pwr_audio", "sel_pwr_com1", "sel_pwr_com2", "sel_pwr_nav1", "sel_pwr_nav2",
    "sel_pwr_dme", "sel_sel_dme", "sel_pwr_adf", "sel_pwr_ap",
};
// Some names appear in two lists (enc2out_com1, enc3_adf3, enc3_ap_alt and others), so both
// lookups find the same line edit and push and encoder events write to one box.
const char *const PushMarkers[PushCount] = {
    "push_aud_com1", "push_aud_com2", "push_aud_nav1", "push_aud_nav2", "push_aud_dme", "push_aud_mkr",
    "push_aud_adf", "push_com1_swap", "push_com2_swap", "push_nav1_swap", "push_nav2_swap",
    "enc2out_com1", "enc2out_com2", "enc2out_nav1", "enc2out_nav2", "enc3_adf3",
    "push_ap_act", "push_ap_fd", "push_ap_hdg", "push_ap_nav", "push_ap_apr", "push_ap_bc", "push_ap_alt",
    "push_ap_vs_up", "push_ap_vs_dn", "enc3_ap_alt",
};
const char *const EncoderMarkers[EncoderCount] = {
    "enc2in_com1", "enc2out_com1", "enc2in_com2", "enc2out_com2", "enc2in_nav1", "enc2out_nav1",
    "enc2in_nav2", "enc2out_nav2", "enc_adf1", "enc_adf2", "enc3_adf3",
    "enc_xpdr1", "enc_xpdr2", "enc_xpdr3", "enc_xpdr4", "enc3_ap_alt",
};
const char *const LedMarkers[LedCount] = {
    "led_laud_com1", "led_laud_com2", "led_laud_nav1", "led_laud_nav2", "led_laud_dme", "led_laud_mkr",
    "led_laud_adf", "led_lmkr_o", "led_lmkr_m", "led_lmkr_i", "led_xpdr_ident",
    "led_lap_act", "led_lap_fd", "led_lap_hdg", "led_lap_nav", "led_lap_apr", "led_lap_bc", "led_lap_alt",
};
const char *const DisplayMarkers[DisplayCount] = {
    "disp_com1_act", "disp_com1_stby", "disp_com2_act", "disp_com2_stby", "disp_nav1_act", "disp_nav1_stby",
    "disp_nav2_act", "disp_nav2_stby", "disp_dme_nm", "disp_dme_kt", "disp_dme_min", "disp_adf",
    "disp_xpdr", "disp_ap_alt", "disp_ap_vs",
};

// The view kinds the evaluator reports (its Panel's).
enum ViewKind : qint32 { Push = 1, Encoder = 2, Led = 3, Display = 4, Select = 5, Rotative = 6 };

// Returns one entry per name, in array order, so a list index is the event number. A name with no
// matching child gives a null entry, which markText and markEnabled skip.
template <int N> QList<QLineEdit *> markers(QWidget *frame, const char *const (&names)[N])
{
    QList<QLineEdit *> found;
    for (const char *name : names)
        found.append(frame->findChild<QLineEdit *>(QLatin1String(name)));
    return found;
}

// Out-of-range events and null entries are ignored, so stray indices from the evaluator cannot
// reach past the lists.
void markText(const QList<QLineEdit *> &markers, int event, const QString &text)
{
    if (event >= 0 && event < markers.size() && markers.at(event))
        markers.at(event)->setText(text);
}

void markEnabled(const QList<QLineEdit *> &markers, int event, bool on)
{
    if (event >= 0 && event < markers.size() && markers.at(event))
        markers.at(event)->setEnabled(on);
}

// Unchecked cast: it relies on the handle's driver being this model's Driver.
Driver *driverOf(DevDriver &driver) { return static_cast<Driver *>(&driver); }

// The open window of each board, raised instead of opening a second one.
QHash<DevBoardHandle *, QPointer<DevConfig>> &openWindows()
{
    // A function-local static, created on first use. Its QPointer values go null once a window is
    // deleted on close.
    static QHash<DevBoardHandle *, QPointer<DevConfig>> windows;
    return windows;
}

} // namespace

DevConfig::DevConfig(QWidget *parent) : QDialog(parent), ui(new Ui_DevTorvane_v4_00_DevConfig)
{
    ui->setupUi(this);
    // Closing deletes the window, which nulls its entry in openWindows. Qt::Window keeps it a
    // separate top-level window even when it has a parent.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Window);
    selectMarkers = markers(ui->frame, SelectMarkers);
    pushMarkers = markers(ui->frame, PushMarkers);
    encoderMarkers = markers(ui->frame, EncoderMarkers);
    ledMarkers = markers(ui->frame, LedMarkers);
    displayMarkers = markers(ui->frame, DisplayMarkers);
    rotativeMarker = ui->sw_xpdr;
}

DevConfig::~DevConfig()
{
    // The pages (a child) leave window mode as they go.
    delete ui;
}

void DevConfig::open(DevBoardHandle *handle, quint8 action)
{
    // A board gone since its row's action opens nothing.
    if (!handle || !handle->isOpen())
        return;
    QHash<DevBoardHandle *, QPointer<DevConfig>> &windows = openWindows();
    // Drops entries of deleted windows first, so the hash does not keep dead handles and a closed
    // board's window gets replaced.
    windows.removeIf([](const auto &entry) { return entry.value().isNull(); });
    QPointer<DevConfig> &window = windows[handle];
    // A live window bound to this very handle is reused: it only switches to the requested tab and
    // comes to the front.
    if (window && window->handle == handle) {
        // The action number is used directly as the tab index.
        window->ui->tabWidget->setCurrentIndex(action);
        window->raise();
        window->activateWindow();
        return;
    }
    // Created without a parent and kept only through the hash slot; WA_DeleteOnClose ends its
    // life.
    window = new DevConfig();
    window->setDriver(handle);
    // setDriver must come first, since attach does nothing without a handle.
    window->attach();
    window->ui->tabWidget->setCurrentIndex(action);
    window->show();
}

void DevConfig::setDriver(DevBoardHandle *board)
{
    handle = board;
    if (!board)
        return;
    // Either the board closing or its handle being destroyed closes, and so deletes, the window.
    connect(board, &DevBoardHandle::signalClosed, this, &QWidget::close);
    connect(board, &QObject::destroyed, this, &QWidget::close);
    setWindowTitle(board->name());
    // The first lambda reads the identity from the driver, and the second fills the header with
    // the result. QStringList::value gives an empty text for a missing entry.
    board->request<QStringList>(
        [](DevDriver &d) {
            const Driver *driver = driverOf(d);
            return QStringList{driver->uuid(), driver->firmwareDate(), driver->serial()};
        },
        this,
        [this](const QStringList &identity) {
            ui->lbDeviceUUID->setText(identity.value(0));
            ui->lbDeviceDate->setText(identity.value(1));
            ui->lbDeviceSerial->setText(identity.value(2));
        });
}

void DevConfig::attach()
{
    // The pages pointer makes attach run once; a second call connects nothing twice.
    if (!handle || pages)
        return;
    connect(handle, &DevBoardHandle::signalViewValue, this, &DevConfig::showValue);
    connect(handle, &DevBoardHandle::signalViewText, this, &DevConfig::showText);
    // The pages are a child of the window and are deleted with it.
    pages = new DevConfigPages(handle, {ui->widgetEthLocal, ui->widgetEthRemote, ui->widgetTagUser, ui->tabWidget,
                                        ui->luaEvent},
                               this);
    pages->attach();
}

void DevConfig::showValue(qint32 kind, quint16 index, const DevViewValue &value)
{
    const int event = index;
    // For select, push and led, any non-zero status means on. Encoder and rotative take the status
    // as a signed step, e.g. a status of 255 becomes -1.
    const bool on = value.status != 0;
    switch (kind) {
    case Select: event_select(event, on, int(value.read)); break;
    case Push: event_push(event, on, int(value.read)); break;
    case Encoder: event_encoder(event, static_cast<signed char>(value.status), int(value.read)); break;
    case Rotative: event_rotative(event, static_cast<signed char>(value.status)); break;
    case Led: event_led(event, on); break;
    default: break;
    }
}

void DevConfig::showText(qint32 kind, quint16 index, const QString &text)
{
    if (kind == Display)
        event_display(index, text);
}

void DevConfig::event_select(int event, bool value, int count)
{
    // Checked before indexing, since selectCounts has only SelCount slots.
    if (event < 0 || event >= SelCount)
        return;
    selectCounts[event] = count;
    markEnabled(selectMarkers, event, value);
    markText(selectMarkers, event, QString::number(count));
}

void DevConfig::event_push(int event, bool value, int count)
{
    if (event < 0 || event >= PushCount)
        return;
    pushCounts[event] = count;
    markEnabled(pushMarkers, event, value);
    markText(pushMarkers, event, QString::number(count));
}

void DevConfig::event_encoder(int event, signed char value, int sum)
{
    // The step itself is not shown. The sum already includes steps the handle coalesced away.
    Q_UNUSED(value)
    if (event < 0 || event >= EncoderCount)
        return;
    knobSums[event] = sum;
    markText(encoderMarkers, event, QString::number(sum));
}

void DevConfig::event_rotative(int event, signed char value)
{
    // Only event 0 has a marker; other rotative events are dropped.
    if (event == 0 && rotativeMarker)
        rotativeMarker->setText(QString::number(value));
}

void DevConfig::event_led(int event, bool value)
{
    markEnabled(ledMarkers, event, value);
}

void DevConfig::event_display(int event, const QString &value)
{
    markText(displayMarkers, event, value);
}

void DevConfig::setDebuggerAction(int action)
{
    if (handle) {
        // The action runs where the driver lives. A driver whose evaluator is already gone gets
        // nothing.
        handle->post([action](DevDriver &d) {
            if (Eval *eval = driverOf(d)->eval())
                eval->setDebuggerAction(action);
        });
    }
}

// Each button maps to one of the test modes the panel model lists.
void DevConfig::on_btnDebuggerStop_clicked() { setDebuggerAction(TestStop); }
void DevConfig::on_btnDebuggerEnableAll_clicked() { setDebuggerAction(TestAllOn); }
void DevConfig::on_btnDebuggerDisableAll_clicked() { setDebuggerAction(TestAllOff); }
void DevConfig::on_btnDebuggerStartCounter_clicked() { setDebuggerAction(TestCounter); }

} // namespace DevTorvane_v4_00
