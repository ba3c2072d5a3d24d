/*
 * Backs the settings and device-events pages shared by every board window. The constructor wires
 * each panel's Refresh and Save signals to the settings slots, and attach() enters window mode,
 * fires the three refreshes and loads the board's event script into the editor. A refresh goes
 * through requestBlock, which reads the block on the board's thread and records whether the panel
 * could show it. A save goes through updateBlock, which refuses a block never shown. Otherwise it
 * posts a job that patches only the panel's bytes into the driver's current block.
 */
#include "service/boards/pages/DevConfigPages.h"

#include "platform/MessageBox.h"
#include "service/devices/DevBoardHandle.h"
#include "service/devices/DevDriver.h"
#include "service/devices/DevPanelEval.h"
#include "service/scripting/LuaWidgetEditor.h"
#include "service/ui/BoardSettingsBlocks.h"
#include "service/ui/WidgetEthLocal.h"
#include "service/ui/WidgetEthRemote.h"
#include "service/ui/WidgetTagUser.h"

#include <QTabWidget>

#include <algorithm>
#include <cstring>

namespace {

// Unsigned views for the block offsets; the non-const form uses data(), which detaches a shared
// array before it is written.
const quint8 *bytes(const QByteArray &b) { return reinterpret_cast<const quint8 *>(b.constData()); }
quint8 *bytes(QByteArray &b) { return reinterpret_cast<quint8 *>(b.data()); }

// Null when the driver has no evaluator or it is not a panel evaluator, and the jobs that use it
// then do nothing.
DevPanelEval *panelOf(DevDriver &driver) { return qobject_cast<DevPanelEval *>(driver.evaluator()); }

} // namespace

// The name is kept now so that notices can still title the box after the QPointer handle reads
// null.
DevConfigPages::DevConfigPages(DevBoardHandle *handle, const Pages &pages, QObject *parent)
    : QObject(parent), m_handle(handle), m_name(handle ? handle->name() : QString()), m_pages(pages)
{
    m_saveJob = [](DevDriver &driver) {
        if (DevPanelEval *eval = panelOf(driver))
            eval->saveEventScript();
    };
    connect(m_pages.ethLocal, &WidgetEthLocal::onRefresh, this, &DevConfigPages::widgetEthLocalOnRefresh);
    connect(m_pages.ethLocal, &WidgetEthLocal::onSave, this, &DevConfigPages::widgetEthLocalOnSave);
    connect(m_pages.ethRemote, &WidgetEthRemote::onRefresh, this, &DevConfigPages::widgetEthRemoteOnRefresh);
    connect(m_pages.ethRemote, &WidgetEthRemote::onSave, this, &DevConfigPages::widgetEthRemoteOnSave);
    connect(m_pages.tagUser, &WidgetTagUser::onRefresh, this, &DevConfigPages::widgetTaguserOnRefresh);
    connect(m_pages.tagUser, &WidgetTagUser::onSave, this, &DevConfigPages::widgetTaguserOnSave);
}

DevConfigPages::~DevConfigPages()
{
    // Posted as a job like the entry into window mode; nothing is posted once the handle is gone.
    setWindowMode(false);
}

QString DevConfigPages::eventTemplate()
{
    QString text = QStringLiteral("\nlocal var = VarNode(\"insert.variable.here\")\n");
    for (const char *hook : {"on_device_attach", "on_device_running", "on_device_failure", "on_device_detach"}) {
        // For each of the four hooks this adds a line of 80 dashes and then an empty function.
        text += QLatin1Char('\n') + QString(80, QLatin1Char('-')) + QLatin1String("\n\n");
        text += QStringLiteral("function %1()\n\nend\n").arg(QLatin1String(hook));
    }
    return text;
}

const QString &DevConfigPages::restartNotice()
{
    static const QString text = QStringLiteral("You must turn the device off and on for the new changes to take effect.");
    return text;
}

const QString &DevConfigPages::acceptedNotice()
{
    static const QString text = QStringLiteral("Changes have already been accepted.");
    return text;
}

const QString &DevConfigPages::goneNotice()
{
    static const QString text = QStringLiteral("The device is no longer connected: the changes were not saved.");
    return text;
}

const QString &DevConfigPages::notReadNotice()
{
    static const QString text =
        QStringLiteral("The device's settings have not been read yet: the changes were not saved.");
    return text;
}

void DevConfigPages::showNotice(const QString &board, const QString &text)
{
    MessageBox::onTop(QMessageBox::NoIcon, board, text);
}

void DevConfigPages::setWindowMode(bool on)
{
    if (m_handle) {
        // The evaluator is looked up when the job runs on the board's thread, not when it is
        // posted.
        m_handle->post([on](DevDriver &driver) {
            if (DevPanelEval *eval = panelOf(driver))
                eval->setWindowMode(on);
        });
    }
}

void DevConfigPages::attach()
{
    if (!m_handle)
        return;
    setWindowMode(true);
    // Each emit runs the matching OnRefresh slot connected in the constructor, so all three blocks
    // are asked for here.
    emit m_pages.ethLocal->onRefresh();
    emit m_pages.ethRemote->onRefresh();
    emit m_pages.tagUser->onRefresh();
    if (m_pages.tabWidget)
        m_pages.tabWidget->setCurrentIndex(0);
    LuaWidgetEditor *editor = m_pages.luaEvent;
    if (!editor)
        return;
    editor->setTemplate(eventTemplate());
    editor->setMode(LuaWidgetEditor::EmbeddedMode);
    QPointer<LuaWidgetEditor> guard(editor);
    // Read on the board's thread; the result is empty when the driver has no evaluator, and the
    // reply fills the editor.
    m_handle->request<QString>(
        [](DevDriver &driver) { return driver.evaluator() ? driver.evaluator()->getEventScript() : QString(); }, editor,
        [guard](const QString &script) { guard->setScript(script); });
    connect(editor, &LuaWidgetEditor::signalScriptLoad, this, &DevConfigPages::slotEventScriptLoad);
    connect(editor, &LuaWidgetEditor::signalScriptSave, this, &DevConfigPages::slotEventScriptSave);
    connect(m_handle, &DevBoardHandle::signalScriptResult, editor, &LuaWidgetEditor::slotScriptResult);
    connect(m_handle, &DevBoardHandle::signalScriptDebug, editor, &LuaWidgetEditor::slotScriptDebug);
}

void DevConfigPages::slotEventScriptLoad(const QString &luaScript)
{
    if (m_handle) {
        // Only loads the script; unlike Save, it runs no save job.
        m_handle->post([luaScript](DevDriver &driver) {
            if (DevEval *eval = driver.evaluator())
                eval->loadEventScript(luaScript);
        });
    }
}

void DevConfigPages::slotEventScriptSave(const QString &luaScript)
{
    if (!m_handle)
        return;
    // The evaluator keeps the text apart from its engine, so a script that
    // fails to load is still stored as typed, never replaced by nothing.
    m_handle->post([luaScript, save = m_saveJob](DevDriver &driver) {
        if (DevEval *eval = driver.evaluator()) {
            eval->loadEventScript(luaScript);
            save(driver);
        }
    });
}

// ---------------------------------------------------------------------------
// Settings blocks

void DevConfigPages::requestBlock(DevDriver::SettingsBlockKind which, std::function<bool(const QByteArray &)> show)
{
    // One wait a block: a Refresh while the board has not given it starts no second.
    if (!m_handle || m_waiting[which])
        return;
    // The result is kept as the wait flag. The reader gives nullopt while the driver does not know
    // the block, so the reply comes only once the board has given it.
    m_waiting[which] = m_handle->requestOnceRead<QByteArray>(
        [which](DevDriver &driver) -> std::optional<QByteArray> {
            if (!driver.isSettingsBlockKnown(which))
                return std::nullopt;
            return driver.settingsBlock(which);
        },
        this,
        [this, which, show = std::move(show)](const QByteArray &block) {
            // The wait ends even when show rejects the block, so a later Refresh asks again;
            // m_shown stays false and saves stay refused.
            m_waiting[which] = false;
            if (show(block))
                m_shown[which] = true;
        });
}

void DevConfigPages::updateBlock(DevDriver::SettingsBlockKind which, std::function<bool(QByteArray &)> edit,
                                 const QString &stored)
{
    if (!m_shown[which]) {
        // A handle that is still open means the values never reached the panel; otherwise the
        // board is gone.
        showNotice(m_name, m_handle && m_handle->isOpen() ? notReadNotice() : goneNotice());
        return;
    }
    // The job re-reads the driver's block and writes it only when it is non-empty and edit accepts
    // its size; the notice reports only that the job was posted.
    const bool posted = m_handle && m_handle->post([which, edit = std::move(edit)](DevDriver &driver) {
        QByteArray block = driver.settingsBlock(which);
        if (!block.isEmpty() && edit(block))
            driver.setSettingsBlock(which, block);
    });
    showNotice(m_name, posted ? stored : goneNotice());
}

void DevConfigPages::widgetEthLocalOnRefresh()
{
    requestBlock(DevDriver::SettingsEthLocal, [this](const QByteArray &block) {
        if (block.size() < EthLocalBlock::Size)
            return false;
        WidgetEthLocal *panel = m_pages.ethLocal;
        const quint8 *b = bytes(block);
        panel->setModuleEnabled(b[EthLocalBlock::Enabled]);
        panel->setDhcp(b[EthLocalBlock::Dhcp]);
        panel->setMac(b + EthLocalBlock::Mac);
        panel->setIp(b + EthLocalBlock::Ip);
        panel->setMask(b + EthLocalBlock::Mask);
        panel->setGateway(b + EthLocalBlock::Gateway);
        panel->setDnsPri(b + EthLocalBlock::DnsPri);
        panel->setDnsSec(b + EthLocalBlock::DnsSec);
        return true;
    });
}

void DevConfigPages::widgetEthLocalOnSave()
{
    // The buffer starts zeroed, and the panel's MAC is never read into it.
    QByteArray fields(EthLocalBlock::Size, '\0');
    quint8 *f = bytes(fields);
    const WidgetEthLocal *panel = m_pages.ethLocal;
    panel->getModuleEnabled(f + EthLocalBlock::Enabled);
    panel->getDhcp(f + EthLocalBlock::Dhcp);
    panel->getIp(f + EthLocalBlock::Ip);
    panel->getMask(f + EthLocalBlock::Mask);
    panel->getGateway(f + EthLocalBlock::Gateway);
    panel->getDnsPri(f + EthLocalBlock::DnsPri);
    panel->getDnsSec(f + EthLocalBlock::DnsSec);
    updateBlock(DevDriver::SettingsEthLocal, [fields](QByteArray &block) {
        if (block.size() < EthLocalBlock::Size)
            return false;
        // Everything but the MAC, which stays as the board reported it.
        std::memcpy(block.data(), fields.constData(), EthLocalBlock::Mac);
        // Together with the copy above, this skips only the range from Mac to Ip.
        std::memcpy(block.data() + EthLocalBlock::Ip, fields.constData() + EthLocalBlock::Ip,
                    size_t(EthLocalBlock::Size - EthLocalBlock::Ip));
        return true;
    }, restartNotice());
}

void DevConfigPages::widgetEthRemoteOnRefresh()
{
    requestBlock(DevDriver::SettingsEthRemote, [this](const QByteArray &block) {
        // portOffset depends on the block size and is negative for an unknown size. The port is
        // stored low byte first, so 0x90 0x1F gives 8080.
        const int port = EthRemoteBlock::portOffset(block.size());
        if (port < 0)
            return false;
        const quint8 *b = bytes(block);
        // The mode first: choosing it puts the mode's default in the port box.
        m_pages.ethRemote->setMode(b[EthRemoteBlock::Mode]);
        m_pages.ethRemote->setIp(b + EthRemoteBlock::Ip);
        m_pages.ethRemote->setPort(quint16(b[port] | (b[port + 1] << 8)));
        return true;
    });
}

void DevConfigPages::widgetEthRemoteOnSave()
{
    quint8 mode = 0;
    quint8 ip[4] = {};
    quint16 port = 0;
    m_pages.ethRemote->getMode(&mode);
    m_pages.ethRemote->getIp(ip);
    m_pages.ethRemote->getPort(&port);
    // Only the mode, the four IP bytes and the two port bytes are written; every other byte goes
    // back as read.
    updateBlock(DevDriver::SettingsEthRemote, [mode, ip0 = ip[0], ip1 = ip[1], ip2 = ip[2], ip3 = ip[3], port](QByteArray &block) {
        const int at = EthRemoteBlock::portOffset(block.size());
        if (at < 0)
            return false;
        quint8 *b = bytes(block);
        b[EthRemoteBlock::Mode] = mode;
        b[EthRemoteBlock::Ip] = ip0;
        b[EthRemoteBlock::Ip + 1] = ip1;
        b[EthRemoteBlock::Ip + 2] = ip2;
        b[EthRemoteBlock::Ip + 3] = ip3;
        // Low byte first, to match the refresh: 8080 becomes 0x90 and then 0x1F.
        b[at] = quint8(port & 0xFF);
        b[at + 1] = quint8(port >> 8);
        return true;
    }, restartNotice());
}

void DevConfigPages::widgetTaguserOnRefresh()
{
    requestBlock(DevDriver::SettingsUserTag, [this](const QByteArray &block) {
        if (!UserTagBlock::validSize(block.size()))
            return false;
        // The tag ends at the first NUL, or spans the whole block when it has none.
        const qsizetype end = block.indexOf('\0');
        m_pages.tagUser->setTag(QByteArrayView(block.constData(), end < 0 ? block.size() : end), UserTagBlock::MaxLength);
        return true;
    });
}

void DevConfigPages::widgetTaguserOnSave()
{
    // Zero-filled, so a shorter tag is NUL-padded; getTag is given the buffer size.
    QByteArray text(UserTagBlock::TextBytes, '\0');
    m_pages.tagUser->getTag(text.data(), size_t(text.size()));
    updateBlock(DevDriver::SettingsUserTag, [text](QByteArray &block) {
        if (!UserTagBlock::validSize(block.size()))
            return false;
        // Only the text's 32 bytes: the rest of a 58-byte block goes back as read.
        std::memcpy(block.data(), text.constData(), UserTagBlock::TextBytes);
        return true;
    }, acceptedNotice());
}
