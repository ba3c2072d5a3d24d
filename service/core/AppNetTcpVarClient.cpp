#include "service/core/AppNetTcpVarClient.h"

#include "catalog/VarClient.h"
#include "common/Config.h"
#include "common/ConfigCheck.h"
#include "common/Logger.h"
#include "platform/TestHooks.h"
#include "service/core/NetTcpVarClient.h"
#include "service/core/TreeNode.h"

namespace {
std::atomic<AppNetTcpVarClient::SettingsDialog> settingsDialog{nullptr};
// Counts the saves of the link settings; each client thread applies them when
// it sees the count change.
std::atomic<int> settingsGeneration{0};
constexpr int serviceApplication = 22;
} // namespace

void AppNetTcpVarClient::setSettingsDialog(SettingsDialog dialog)
{
    settingsDialog.store(dialog);
}

void AppNetTcpVarClient::reloadSettings()
{
    settingsGeneration.fetch_add(1);
}

AppNetTcpVarClient::AppNetTcpVarClient(const QString &parentPath, TreeNode *base, QObject *parent)
    : QThread(parent),
      m_path(parentPath + QStringLiteral("/AppNetTcpVarClient")),
      m_logger(Logger::instance()),
      m_client(VarClient::instance())
{
    m_logger->writeTrace("%s, create.", qUtf8Printable(m_path));
    m_node = new TreeNode(base, this);
    m_node->setIcon(QStringLiteral("://FeatherIcons/git-commit.svg"));
    m_node->setItem(QStringLiteral("Plugin TCP Client"));
    connect(m_node, &TreeNode::signalAction, this, &AppNetTcpVarClient::slotAction);
    m_node->configFlag = 1;
    m_node->editFlag = 1;
    m_node->infoFlag = 1;
    m_node->lockFlag = 0;
    m_statusTimer.start();
}

AppNetTcpVarClient::~AppNetTcpVarClient()
{
    stop();
    wait();
    delete m_node;
    m_logger->writeTrace("%s, destroy.", qUtf8Printable(m_path));
}

void AppNetTcpVarClient::stop()
{
    m_stop.store(1);
}

void AppNetTcpVarClient::run()
{
    // The stop flag starts cleared and is never cleared here: a stop asked for
    // while the thread starts is kept.
    m_link = new NetTcpVarClient(serviceApplication, QStringLiteral("1.0.0.0"));
    m_settingsSeen = settingsGeneration.load();
    applySettings();
    updateStatus(true);
    while (!m_stop.load()) {
        if (const int generation = settingsGeneration.load(); generation != m_settingsSeen) {
            m_settingsSeen = generation;
            applySettings();
        }
        updateStatus(false);
        // The pause is cut short by a stop, so the GUI thread never waits long.
        for (int slept = 0; slept < m_loopPause && !m_stop.load(); slept += 20)
            QThread::msleep(20);
    }
    m_link->stop();
    m_link->wait();
    delete m_link;
    m_link = nullptr;
}

// Runs on this thread only. A running link is stopped and waited for before it
// starts again with the new address, so new settings take effect at once.
void AppNetTcpVarClient::applySettings()
{
    if (!m_link)
        return;
    m_link->stop();
    m_link->wait();
    Config *config = Config::instance();
    m_link->host = config->getString(QStringLiteral("NetTcpVarClient.HostName"), QStringLiteral("127.0.0.1"));
    m_link->port =
        ConfigCheck::hostPort(m_path, QStringLiteral("NetTcpVarClient.HostPort"), TestHooks::varServerPort(6801));
    m_link->startLink();
    m_node->setAddress(m_link->host + QLatin1Char(':') + QString::number(m_link->port));
}

// The dialog's save asks for the new settings (reloadSettings); a cancelled
// dialog leaves the link as it is.
void AppNetTcpVarClient::slotAction(quint8)
{
    if (SettingsDialog dialog = settingsDialog.load())
        dialog();
}

void AppNetTcpVarClient::updateStatus(bool force)
{
    if (!force && m_statusTimer.elapsed() < 1000)
        return;
    const qint64 elapsed = m_statusTimer.restart();
    switch (m_link->state()) {
    case NetTcpVarClient::Announce:
        break;
    case NetTcpVarClient::Connect:
        m_node->setState(1);
        m_node->setTag(QStringLiteral("Trying connect . . ."));
        break;
    case NetTcpVarClient::Disconnect:
        m_node->setState(4);
        m_node->setTag(QStringLiteral("Disconnected"));
        m_node->setRxTx(0);
        m_node->setIO(0);
        m_node->setFail(0);
        m_activeMs = 0;
        m_node->setActive(m_activeMs);
        break;
    default:
        m_node->setState(m_link->notReady() ? 3 : 2);
        m_node->setTag(QStringLiteral("Connected"));
        m_node->setRxTx(int(m_link->takeExchanges()));
        m_node->setIO(int(m_link->totalBytes()));
        m_node->setFail(0);
        m_activeMs += quint64(elapsed);
        m_node->setActive(m_activeMs);
        break;
    }
}
