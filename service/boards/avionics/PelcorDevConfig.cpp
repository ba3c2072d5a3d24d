/*
 * Window of one Pelcor bezel. It does not derive from BezelUnitWindow but follows the same bind
 * and attach flow, adding lamp and display markers, panel frames and lamp-test buttons. Four name
 * tables, whose positions are the board's event numbers, are turned into marker lists once per
 * window. Those markers are searched anywhere under the edit tab. After attach, the handle's value
 * and text signals drive the markers and frames. The test buttons post a test mode to the driver's
 * panel evaluator.
 */
#include "service/boards/avionics/PelcorDevConfig.h"

#include "service/boards/avionics/BezelDriver.h"
#include "service/boards/avionics/PelcorEval.h"
#include "service/boards/pages/DevBoardWindow.h"
#include "service/boards/pages/DevConfigPages.h"
#include "service/devices/DevBoardHandle.h"
#include "service/devices/DevPanelEval.h"

#include "ui_PelcorDevConfig.h"

namespace DevPelcor_v1_00 {

namespace {

// A run of marker names: `pattern` numbered from `first`, `count` of them
// (a pattern without a number field is one name).
struct Run
{
    const char *pattern;
    int first;
    int count;
};

// Each run expands its pattern with asprintf; {"push_adf_sel%02d", 1, 5} gives push_adf_sel01 to
// push_adf_sel05.
QStringList namesOf(std::initializer_list<Run> runs)
{
    QStringList names;
    for (const Run &r : runs)
        for (int n = r.first; n < r.first + r.count; ++n)
            names << QString::asprintf(r.pattern, n);
    return names;
}

// Configuration bits 0 to 2 (the bezel's role) show the display bezel; bits 3
// to 6 show or hide a panel.
constexpr int RoleFirst = 51;
// Any event from 51 to 53, whatever its value, sets bezelShown, and nothing in this window clears
// it.
constexpr int RoleLast = 53;

struct PanelFrame
{
    int event;
    // A pointer to a member of the generated form class lets one fixed table serve every window's
    // own form.
    QFrame *Ui_DevPelcor_v1_00_DevConfig::*frame;
};
// Each of events 54 to 57 shows its frame while its value is nonzero and hides it at zero.
const PanelFrame PanelFrames[] = {
    {54, &Ui_DevPelcor_v1_00_DevConfig::frame_audio},
    {55, &Ui_DevPelcor_v1_00_DevConfig::frame_ap},
    {56, &Ui_DevPelcor_v1_00_DevConfig::frame_adf},
    {57, &Ui_DevPelcor_v1_00_DevConfig::frame_fd_ap},
};

// qobject_cast gives null when the evaluator is not a DevPanelEval, and setTestMode then does
// nothing.
DevPanelEval *panelOf(DevDriver &driver) { return qobject_cast<DevPanelEval *>(driver.evaluator()); }

} // namespace

const QStringList &DevConfig::inputMarkers()
{
    // The runs total 101, matching InputCount. 7 + 4 + 14 + 1 + 22 + 3 = 51 names come before
    // sel_fd_cfg, so sel_fd_cfg01 to 08 are events 51 to 58, the numbers RoleFirst, RoleLast and
    // PanelFrames use.
    static const QStringList names = namesOf({
        {"sel_adf_pwr", 0, 1}, {"push_adf_enc", 0, 1}, {"push_adf_sel%02d", 1, 5},
        {"push_ap_enc_als", 0, 1}, {"push_ap_enc_crs1", 0, 1}, {"push_ap_enc_crs2", 0, 1}, {"push_ap_enc_hdg", 0, 1},
        {"push_ap_sw%02d", 1, 14},
        {"push_audio_enc", 0, 1}, {"push_audio_sw%02d", 1, 22},
        {"push_fd_enc_alt", 0, 1}, {"push_fd_enc_com", 0, 1}, {"push_fd_enc_com_vol", 0, 1},
        {"sel_fd_cfg%02d", 1, 8},
        {"push_fd_enc_crs", 0, 1}, {"push_fd_enc_fms", 0, 1}, {"push_fd_enc_hdg", 0, 1}, {"push_fd_enc_nav", 0, 1},
        {"push_fd_enc_nav_vol", 0, 1},
        {"push_fd_joy_center", 0, 1}, {"push_fd_joy_down", 0, 1}, {"push_fd_joy_left", 0, 1},
        {"push_fd_joy_right", 0, 1}, {"push_fd_joy_up", 0, 1},
        {"push_fd_ac%02d", 1, 6}, {"push_fd_ap%02d", 1, 12}, {"push_fd_sk%02d", 1, 12}, {"push_fd_sw%02d", 1, 2},
    });
    return names;
}

const QStringList &DevConfig::encoderMarkers()
{
    // The 23 names match EncoderCount, and each list position is the knob's event number.
    static const QStringList names = {
        "enc2in_adf_inner", "enc2out_adf_outer", "enc_ap_als_simple", "enc_ap_alt_simple", "enc_ap_crs1_simple",
        "enc_ap_crs2_simple", "enc_ap_hdg_simple", "enc2in_audio_inner", "enc2out_audio_outer", "enc2in_fd_alt_inner",
        "enc2out_fd_alt_outer", "enc2in_fd_com_inner", "enc2out_fd_com_outer", "enc_fd_com_vol_simple",
        "enc2in_fd_crs_inner", "enc2out_fd_crs_outer", "enc2in_fd_fms_inner", "enc2out_fd_fms_outer",
        "enc_fd_hdg_simple", "enc_fd_joy_simple", "enc2in_fd_nav_inner", "enc2out_fd_nav_outer",
        "enc_fd_nav_vol_simple",
    };
    return names;
}

const QStringList &DevConfig::outputMarkers()
{
    // The runs total 36, matching OutputCount. led_ap_sw05e and led_ap_sw05d are outputs 4 and 5,
    // so led_ap_sw06 is output 6 and led_audio_sw01 is output 15.
    static const QStringList names = namesOf({
        {"led_ap_sw%02d", 1, 4}, {"led_ap_sw05e", 0, 1}, {"led_ap_sw05d", 0, 1}, {"led_ap_sw%02d", 6, 9},
        {"led_audio_sw%02d", 1, 21},
    });
    return names;
}

const QStringList &DevConfig::displayMarkers()
{
    static const QStringList names = {"disp_adf_use", "disp_adf_stby"};
    return names;
}

DevConfig::DevConfig(QWidget *parent)
    : QDialog(parent), ui(new Ui_DevPelcor_v1_00_DevConfig), inputCount(InputCount, 0), encoderSum(EncoderCount, 0)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Window);
    // Only the test group shows until the board reports.
    for (QFrame *frame : {ui->frame_fd, ui->frame_fd_ap, ui->frame_ap, ui->frame_audio, ui->frame_adf})
        frame->hide();
    // The markers must be found after setupUi, since the names are looked up in the form's
    // widgets.
    inputs = findMarkers(inputMarkers());
    encoders = findMarkers(encoderMarkers());
    outputs = findMarkers(outputMarkers());
    displays = findMarkers(displayMarkers());
}

DevConfig::~DevConfig()
{
    // The pages take the board out of window mode; the test mode stays.
    delete m_pages.data();
    delete ui;
}

QList<QLineEdit *> DevConfig::findMarkers(const QStringList &names) const
{
    QList<QLineEdit *> markers;
    for (const QString &name : names)
        markers << ui->tabEdit->findChild<QLineEdit *>(name);
    return markers;
}

void DevConfig::open(DevBoardHandle *handle, quint8 action)
{
    openBoardWindow<DevConfig>(handle, action);
}

DevBoardHandle *DevConfig::boardHandle() const
{
    return handle;
}

DevConfigPages *DevConfig::pages() const
{
    return m_pages;
}

void DevConfig::bind(DevBoardHandle *board)
{
    handle = board;
    if (!board)
        return;
    connect(board, &DevBoardHandle::signalClosed, this, &QWidget::close);
    connect(board, &QObject::destroyed, this, &QWidget::close);
    setWindowTitle(board->name());
    // The identity is fetched as in BezelUnitWindow. A driver that is not a BezelDriver yields an
    // empty list, which the size check ignores.
    board->request<QStringList>(
        [](DevDriver &d) {
            auto *bezel = dynamic_cast<BezelDriver *>(&d);
            return bezel ? QStringList{bezel->uuid(), bezel->firmwareDate(), bezel->serial()} : QStringList();
        },
        this,
        [this](const QStringList &identity) {
            if (identity.size() != 3)
                return;
            ui->lbDeviceUUID->setText(identity.at(0));
            ui->lbDeviceDate->setText(identity.at(1));
            ui->lbDeviceSerial->setText(identity.at(2));
        });
}

void DevConfig::attach()
{
    // Without a board, or once the pages exist, a call does nothing, so connections are never
    // doubled.
    if (!handle || m_pages)
        return;
    // Connected before window mode is asked for, so the first report's events arrive here.
    connect(handle, &DevBoardHandle::signalViewValue, this, &DevConfig::showValue);
    // Display texts come through their own signal, unlike key, knob and lamp values.
    connect(handle, &DevBoardHandle::signalViewText, this, &DevConfig::showText);
    m_pages = new DevConfigPages(handle, {ui->widgetEthLocal, ui->widgetEthRemote, ui->widgetTagUser, ui->tabWidget,
                                          ui->luaEvent}, this);
    m_pages->attach();
}

void DevConfig::setCurrentTab(quint8 index)
{
    // An index past the last tab is ignored.
    if (index < ui->tabWidget->count())
        ui->tabWidget->setCurrentIndex(index);
}

void DevConfig::showValue(qint32 kind, quint16 index, const DevViewValue &value)
{
    switch (kind) {
    // The status goes through unchanged, and event_input counts any nonzero value as a press.
    case DevPanelEval::PanelPush: event_input(index, value.status); break;
    case DevPanelEval::PanelKnob: event_encoder(index, value.status); break;
    // A lamp is lit for any nonzero status.
    case DevPanelEval::PanelLamp: event_output(index, value.status != 0); break;
    // Other kinds have no marker in this window.
    default: break;
    }
}

void DevConfig::showText(qint32 kind, quint16 index, const QString &text)
{
    if (kind == DevPanelEval::PanelDisplay)
        event_display(index, text);
}

void DevConfig::event_input(int event, int value)
{
    // Role and panel events also have markers, sel_fd_cfg01 to 08, so after these checks they are
    // counted like keys.
    if (event >= RoleFirst && event <= RoleLast)
        bezelShown = true;
    for (const PanelFrame &p : PanelFrames)
        if (p.event == event)
            (ui->*p.frame)->setVisible(value != 0);
    // This runs on every input, so frame_fd shows from the first role event on.
    ui->frame_fd->setVisible(bezelShown);
    QLineEdit *marker = inputs.value(event);
    if (!marker)
        return;
    // Only presses add to the count; a release just disables the marker.
    if (value != 0)
        ++inputCount[event];
    marker->setEnabled(value != 0);
    marker->setText(QString::number(inputCount.at(event)));
}

void DevConfig::event_encoder(int event, int value)
{
    QLineEdit *marker = encoders.value(event);
    if (!marker)
        return;
    // Steps of +2 then -1 leave the marker at 1.
    encoderSum[event] += value;
    marker->setText(QString::number(encoderSum.at(event)));
}

void DevConfig::event_output(int event, bool value)
{
    // A lamp marker only changes its enabled state, never its text.
    if (QLineEdit *marker = outputs.value(event))
        marker->setEnabled(value);
}

void DevConfig::event_display(int event, const QString &value)
{
    // The marker shows the latest text as given, with no count.
    if (QLineEdit *marker = displays.value(event))
        marker->setText(value);
}

void DevConfig::setTestMode(int mode)
{
    if (handle) {
        // The request is posted to the driver with no reply. With no board bound, the click does
        // nothing.
        handle->post([mode](DevDriver &d) {
            if (DevPanelEval *eval = panelOf(d))
                eval->setTestMode(mode);
        });
    }
}

// Each button sets one mode: Stop, all lamps on, walking counter, all lamps off.
void DevConfig::on_btnDebuggerStop_clicked() { setTestMode(TestStop); }
void DevConfig::on_btnDebuggerEnableAll_clicked() { setTestMode(TestAllOn); }
void DevConfig::on_btnDebuggerStartCounter_clicked() { setTestMode(TestWalking); }
void DevConfig::on_btnDebuggerDisableAll_clicked() { setTestMode(TestAllOff); }

} // namespace DevPelcor_v1_00
