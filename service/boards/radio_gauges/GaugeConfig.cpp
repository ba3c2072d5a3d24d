/*
 * Runs a gauge board's configuration window on the GUI thread, while every read and write of the
 * board goes through its handle as jobs on the board's thread. A model's constructor calls
 * bindForm; openWith then finds or makes the window, and setHandle wires the handle's signals and
 * asks for a snapshot. fill shows the snapshot and only then enables the Save buttons. After that,
 * viewValue passes each changed value or target to the model's shaft slots, and typed targets go
 * back through setShaftData.
 */
#include "service/boards/radio_gauges/GaugeConfig.h"

#include "service/boards/pages/DevConfigPages.h"
#include "service/boards/radio_gauges/GaugeDriver.h"
#include "service/devices/DevBoardHandle.h"
#include "service/scripting/LuaWidgetEditor.h"
#include "service/scripting/MathFunctions.h"
#include "service/ui/WidgetFlash.h"

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

namespace {

// Target-box styles: IdleStyle while the boxes are read-only, ManualStyle while manual positioning
// is on.
const char *const IdleStyle = "background-color: rgb(255, 253, 224);font: 10pt \"Consolas\";";
const char *const ManualStyle = "background-color: rgb(196, 255, 196);font: 10pt \"Consolas\";";

// Null when the driver behind a handle is not a gauge driver, so every job below checks it.
GaugeDriver *gaugeDriver(DevDriver &driver)
{
    return qobject_cast<GaugeDriver *>(&driver);
}

} // namespace

GaugeConfig::GaugeConfig(QWidget *parent) : QDialog(parent)
{
    // Closing deletes the window, which runs the destructor and detaches the evaluator's view.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::Window);
}

GaugeConfig::~GaugeConfig()
{
    // The evaluator stops reporting values once no window shows them.
    postEval([](GaugeEval &eval) { eval.setViewAttached(false); });
}

void GaugeConfig::bindForm(const Form &form)
{
    m_form = form;
    // Until the board's values are in, a save would send the form's blanks.
    m_form.rs485Save->setEnabled(false);
    m_form.userSave->setEnabled(false);
    for (LuaWidgetEditor *editor : {m_form.luaEditor, m_form.luaEvent})
        editor->setMode(LuaWidgetEditor::EmbeddedMode);
    m_form.luaEvent->setTemplate(DevConfigPages::eventTemplate());
    connect(m_form.luaEvent, &LuaWidgetEditor::signalScriptLoad, this, &GaugeConfig::slotEventScriptLoad);
    connect(m_form.luaEvent, &LuaWidgetEditor::signalScriptSave, this, &GaugeConfig::slotEventScriptSave);
    // Gauge-script loads and saves run on the board's thread through postEval; the editors never
    // touch the evaluator directly.
    connect(m_form.luaEditor, &LuaWidgetEditor::signalScriptLoad, this,
            [this](const QString &text) { postEval([text](GaugeEval &eval) { eval.slotScriptLoad(text); }); });
    connect(m_form.luaEditor, &LuaWidgetEditor::signalScriptSave, this,
            [this](const QString &text) { postEval([text](GaugeEval &eval) { eval.slotScriptSave(text); }); });
}

void GaugeConfig::openWith(DevBoardHandle *handle, int tab, Make make)
{
    if (!handle || !handle->isOpen())
        return;
    GaugeConfig *window = nullptr;
    // Reuses an open window bound to the same handle instead of making a second one; if several
    // match, the last one found is used.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *c = qobject_cast<GaugeConfig *>(w);
        if (c && c->handle() == handle)
            window = c;
    }
    if (!window) {
        window = make();
        window->setHandle(handle);
    }
    window->m_form.tabs->setCurrentIndex(tab);
    window->show();
    window->raise();
    window->activateWindow();
}

void GaugeConfig::setHandle(DevBoardHandle *handle)
{
    m_handle = handle;
    if (!handle)
        return;
    // The board went away: so does the window (also when the handle goes first).
    connect(handle, &DevBoardHandle::signalClosed, this, &QWidget::close);
    connect(handle, &QObject::destroyed, this, &QWidget::close);
    m_name = handle->name();
    setWindowTitle(m_name);
    connect(handle, &DevBoardHandle::signalViewValue, this, &GaugeConfig::viewValue);
    for (LuaWidgetEditor *editor : {m_form.luaEditor, m_form.luaEvent}) {
        connect(handle, &DevBoardHandle::signalScriptResult, editor, &LuaWidgetEditor::slotScriptResult);
        connect(handle, &DevBoardHandle::signalScriptDebug, editor, &LuaWidgetEditor::slotScriptDebug);
    }
    // The snapshot is requested last, after the view signal is connected, so values reported once
    // the view is attached are not missed.
    requestSnapshot();
}

void GaugeConfig::requestSnapshot()
{
    if (!m_handle)
        return;
    // The lambda runs on the board's thread, and its result comes back to fill on this window's
    // thread.
    m_handle->requestOnceRead<Snapshot>(
        [](DevDriver &d) -> std::optional<Snapshot> {
            Snapshot s;
            GaugeDriver *driver = gaugeDriver(d);
            GaugeEval *eval = driver ? driver->gaugeEval() : nullptr;
            // A board without an evaluator answers with an empty snapshot, which fill ignores.
            if (!eval)
                return s;
            // No snapshot is returned until the driver is past reading settings, so blank identity
            // and settings never reach the form.
            if (driver->state() <= GaugeDriver::StateSettings)
                return std::nullopt;
            s.name = driver->getName();
            s.uuid = driver->uuid();
            s.firmwareDate = driver->firmwareDate();
            s.serial = driver->serial();
            s.rs485 = driver->rs485Block();
            s.tag = driver->userTag();
            s.gaugeScript = eval->getGaugeScript();
            s.eventScript = eval->getEventScript();
            for (int i = 0; i < eval->shape().shaftCount; ++i) {
                s.values << eval->value(i);
                s.targets << eval->target(i);
            }
            // From now on the evaluator reports what changes.
            eval->setViewAttached(true);
            return s;
        },
        this, [this](const Snapshot &s) { fill(s); });
}

void GaugeConfig::fill(const Snapshot &s)
{
    if (s.name.isEmpty())
        return;   // the board had no evaluator: nothing to show
    m_name = s.name;
    setWindowTitle(s.name);
    m_form.uuid->setText(s.uuid);
    m_form.firmwareDate->setText(s.firmwareDate);
    m_form.serial->setText(s.serial);
    showRs485(s.rs485);
    m_form.userTag->setText(s.tag);
    m_form.luaEditor->setScript(s.gaugeScript);
    m_form.luaEvent->setScript(s.eventScript);
    // Kept for comparison in viewValue, which shows only what differs from them.
    m_values = s.values;
    m_targets = s.targets;
    for (int i = 0; i < m_form.shafts.size() && i < s.values.size(); ++i) {
        // The blocker stops the target box from firing on_edSetData_valueChanged, which would post
        // the shown target back as a typed one.
        const QSignalBlocker quiet(m_form.shafts[i].setData);
        m_form.shafts[i].getData->setValue(s.values[i]);
        m_form.shafts[i].setData->setValue(s.targets[i]);
    }
    m_form.rs485Save->setEnabled(true);
    m_form.userSave->setEnabled(true);
}

void GaugeConfig::showRs485(const QByteArray &block)
{
    // A short or empty block, such as a refresh returns when the driver is not a gauge driver,
    // leaves the boxes unchanged.
    if (block.size() < GaugeDriver::Rs485Size)
        return;
    m_form.rs485Enabled->setChecked(block[0] != 0);
    // The address byte is read unsigned: 0xC8 shows as 200, not -56.
    m_form.rs485Address->setValue(quint8(block[1]));
}

void GaugeConfig::postEval(std::function<void(GaugeEval &)> job)
{
    // With no handle, or a driver without an evaluator, the job is dropped without notice.
    if (m_handle)
        m_handle->post([job = std::move(job)](DevDriver &d) {
            GaugeDriver *driver = gaugeDriver(d);
            if (driver && driver->gaugeEval())
                job(*driver->gaugeEval());
        });
}

bool GaugeConfig::postDriver(std::function<void(GaugeDriver &)> job)
{
    // False when the handle is gone or the handle's post refuses the job.
    return m_handle && m_handle->post([job = std::move(job)](DevDriver &d) {
        if (GaugeDriver *driver = gaugeDriver(d))
            job(*driver);
    });
}

void GaugeConfig::slotEventScriptLoad(QString luaScript)
{
    postEval([luaScript](GaugeEval &eval) { eval.loadEventScript(luaScript); });
}

void GaugeConfig::slotEventScriptSave(QString luaScript)
{
    postEval([luaScript](GaugeEval &eval) {
        eval.loadEventScript(luaScript);
        eval.saveScripts();
    });
}

void GaugeConfig::on_btnRs485Refresh_clicked()
{
    if (!m_handle)
        return;
    m_handle->request<QByteArray>(
        [](DevDriver &d) {
            GaugeDriver *driver = gaugeDriver(d);
            return driver ? driver->rs485Block() : QByteArray();
        },
        this,
        [this](const QByteArray &block) { showRs485(block); });
}

void GaugeConfig::on_btnRs485Save_clicked()
{
    // The block layout matches what showRs485 reads: byte 0 is 1 when enabled, byte 1 is the
    // address, so an address of 200 is sent as the byte 0xC8.
    QByteArray block(GaugeDriver::Rs485Size, '\0');
    block[0] = char(m_form.rs485Enabled->isChecked() ? 1 : 0);
    block[1] = char(quint8(m_form.rs485Address->value()));
    const bool posted = postDriver([block](GaugeDriver &driver) { driver.setRs485Block(block); });
    // The notice depends only on whether the job was posted, not on whether the board took the
    // block.
    DevConfigPages::showNotice(m_name, posted ? DevConfigPages::restartNotice() : DevConfigPages::goneNotice());
}

void GaugeConfig::on_btnUserRefresh_clicked()
{
    if (!m_handle)
        return;
    m_handle->request<QString>(
        [](DevDriver &d) {
            GaugeDriver *driver = gaugeDriver(d);
            return driver ? driver->userTag() : QString();
        },
        this, [this](const QString &tag) { m_form.userTag->setText(tag); });
}

void GaugeConfig::on_btnUserSave_clicked()
{
    const QString tag = m_form.userTag->text();
    // Stored in silence; only a board that is gone is told.
    if (!postDriver([tag](GaugeDriver &driver) { driver.setUserTag(tag); }))
        DevConfigPages::showNotice(m_name, DevConfigPages::goneNotice());
}

void GaugeConfig::on_cbManual_stateChanged(int value)
{
    for (const Shaft &shaft : std::as_const(m_form.shafts)) {
        // Target boxes become editable only in manual mode; otherwise they just show the
        // evaluator's targets.
        shaft.setData->setStyleSheet(QString::fromLatin1(value ? ManualStyle : IdleStyle));
        shaft.setData->setReadOnly(value == 0);
    }
    const bool manual = value == Qt::Checked;
    postEval([manual](GaugeEval &eval) { eval.setManualOutputs(manual); });
}

void GaugeConfig::setShaftData(int shaft, int value)
{
    // The box shows the typed target now: the evaluator's next one that
    // differs from it is shown again.
    if (shaft >= 0 && shaft < m_targets.size())
        m_targets[shaft] = value;
    // The evaluator ignores this unless manual outputs are on and the shaft exists.
    postEval([shaft, value](GaugeEval &eval) { eval.setData(shaft, value); });
}

void GaugeConfig::viewValue(qint32 kind, quint16 index, const DevViewValue &value)
{
    // Only the gauge script's kind is shown; an index beyond the snapshot's shafts is dropped, and
    // so is any value that arrives before the snapshot, while m_values is still empty.
    if (kind != GaugeKindScript || index >= m_values.size())
        return;
    // Value and target are compared separately, so a report where only the target moved flashes
    // only the target box.
    if (!MathFunctions::isEqual(m_values[index], value.read)) {
        m_values[index] = value.read;
        toValueVar(index, value.read);
    }
    const int target = int(value.write);
    if (m_targets[index] != target) {
        m_targets[index] = target;
        toValue(index, ushort(target));
    }
}

void GaugeConfig::showValueVar(int shaft, double value)
{
    if (shaft < 0 || shaft >= m_form.shafts.size())
        return;
    m_form.shafts[shaft].getData->setValue(value);
    // Every change flashes anew, also one that comes while the last still fades.
    flashWidget(m_form.shafts[shaft].getData, FlashRepeat::Restart);
}

void GaugeConfig::showValue(int shaft, ushort value)
{
    if (shaft < 0 || shaft >= m_form.shafts.size())
        return;
    // Shown, not typed: the evaluator already has it.
    const QSignalBlocker quiet(m_form.shafts[shaft].setData);
    m_form.shafts[shaft].setData->setValue(value);
    flashWidget(m_form.shafts[shaft].setData, FlashRepeat::Restart);
}
