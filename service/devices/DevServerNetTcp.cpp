/*
 * Listens for boards that connect over TCP and hands each accepted socket to its own
 * DevServerNetTcpConn session. The bind address and port are read when the server is made and read
 * again at each start, so a changed setting takes effect at the next start. start makes the
 * NetTcpServer listener and stop deletes it; the listener hands each accepted socket to
 * slotSessionAccept and each ended session to slotSessionKilled, which deletes it.
 */
#include "service/devices/DevServerNetTcp.h"

#include "common/Config.h"
#include "common/ConfigCheck.h"
#include "common/LogText.h"
#include "common/Logger.h"
#include "common/NetTcpServer.h"
#include "service/core/TreeNode.h"
#include "service/devices/DevServerNetTcpConn.h"

#include <QHostAddress>
#include <QTcpSocket>

DevServerNetTcp::DevServerNetTcp(const QString &parentName, TreeNode *parentNode, QObject *parent)
    : QObject(parent), m_path(parentName + QStringLiteral("/DevServerNetTcp")), m_config(Config::instance()),
      m_logger(Logger::instance())
{
    m_logger->writeTrace("%s, create.", qUtf8Printable(m_path));
    readSettings();
    m_logger->writeInfo("%s, [server] binding address IPv4 [%s:%d].", qUtf8Printable(m_path),
                        qUtf8Printable(m_address), m_port);
    m_node = new TreeNode(parentNode);
    m_node->setIcon(QStringLiteral("://FeatherIcons/share-2.svg"));
    m_node->setItem(QStringLiteral("Network TCP/IP at %1").arg(m_port));
}

DevServerNetTcp::~DevServerNetTcp()
{
    stop();
    delete m_node;
    m_logger->writeTrace("%s, destroy.", qUtf8Printable(m_path));
}

void DevServerNetTcp::readSettings()
{
    m_port = ConfigCheck::listenPort(m_path, QStringLiteral("DevServerNetTcp.BindPort"), 5801);
    const QString addressKey = QStringLiteral("DevServerNetTcp.BindAddress");
    // An address that is none never widens to every interface.
    m_bindAddress =
        ConfigCheck::address(m_path, addressKey, QStringLiteral("0.0.0.0"), QStringLiteral("not listening"));
    m_address = LogText::quoted(m_config->getString(addressKey, QStringLiteral("0.0.0.0")));
}

bool DevServerNetTcp::start()
{
    // A start while a listener exists keeps it and succeeds without reading the settings again.
    if (m_listener)
        return true;
    readSettings();
    // With no address in the configuration, nothing listens and the row's item is shown in white
    // on red.
    if (m_bindAddress.isNull()) {
        m_node->setItem(QStringLiteral("Network TCP/IP at %1").arg(m_port), true, Qt::white, Qt::red);
        return false;
    }
    m_listener = new NetTcpServer();
    m_listener->setBindAddress(m_bindAddress);
    m_listener->setBindPort(m_port);
    m_listener->setLogger(m_logger);
    m_listener->setName(m_path);
    connect(m_listener, &NetTcpServer::signalSessionAccept, this, &DevServerNetTcp::slotSessionAccept);
    // Ended sessions are deleted on the thread that emits the signal, not queued to this object's
    // thread.
    connect(m_listener, &NetTcpServer::signalSessionKilled, this, &DevServerNetTcp::slotSessionKilled,
            Qt::DirectConnection);
    if (m_listener->start())
        return true;
    m_node->setItem(QStringLiteral("Network TCP/IP at %1").arg(m_port), true, Qt::white, Qt::red);
    return false;
}

void DevServerNetTcp::stop()
{
    if (!m_listener)
        return;
    m_listener->stop();
    delete m_listener;
    m_listener = nullptr;
}

quint16 DevServerNetTcp::listenPort() const
{
    // A configured port of 0 reports the port the system gave; 0 is reported when no listener
    // exists or it is not listening.
    return m_listener && m_listener->isListening() ? m_listener->serverPort() : 0;
}

void DevServerNetTcp::slotSessionAccept(qintptr socketDescriptor, quint32 id)
{
    if (!m_listener) {
        // Stopped meanwhile: no session will adopt the socket.
        QTcpSocket socket;
        // The descriptor is taken by a temporary socket only so that the connection is aborted and
        // not left open.
        if (socket.setSocketDescriptor(socketDescriptor))
            socket.abort();
        return;
    }
    auto *conn = new DevServerNetTcpConn(m_path, m_node, socketDescriptor, id, this);
    // Polling mode: the session drives the board through its start, step and end hooks.
    conn->setEventMode(false);
    m_listener->startSession(conn);
}

void DevServerNetTcp::slotSessionKilled(NetTcpSession *session)
{
    delete session;
}
