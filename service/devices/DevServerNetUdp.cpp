/*
 * Listens for UDP board announcements and serves each announcing board from its own
 * DevServerNetUdpConn on a local port of its own. The bind port is read once, when the server is
 * made; the bind address is read again at each start. start makes the NetUdpServer listener and
 * stop deletes it; the listener passes each announcement, with the board's identity and peer, to
 * slotSessionAccept, and each ended session to slotSessionKilled, which deletes it.
 */
#include "service/devices/DevServerNetUdp.h"

#include "common/Config.h"
#include "common/ConfigCheck.h"
#include "common/LogText.h"
#include "common/Logger.h"
#include "common/NetUdpServer.h"
#include "service/core/TreeNode.h"
#include "service/devices/DevServerNetUdpConn.h"

DevServerNetUdp::DevServerNetUdp(const QString &parentName, TreeNode *parentNode, QObject *parent)
    : QObject(parent), m_path(parentName + QStringLiteral("/DevServerNetUdp")), m_config(Config::instance()),
      m_logger(Logger::instance())
{
    m_logger->writeTrace("%s, create.", qUtf8Printable(m_path));
    m_bindPort = ConfigCheck::listenPort(m_path, QStringLiteral("DevServerNetUdp.BindPort"), 7600);
    // m_port holds the last port handed out; starting at the bind port, the first board gets the
    // next one, 7601 for 7600.
    m_port = m_bindPort;
    readAddress();
    m_logger->writeInfo("%s, [server] binding address IPv4 [%s:%d].", qUtf8Printable(m_path),
                        qUtf8Printable(m_address), m_port);
    m_node = new TreeNode(parentNode);
    m_node->setIcon(QStringLiteral("://FeatherIcons/share-2.svg"));
    m_node->setItem(QStringLiteral("Network UDP/IP at %1").arg(m_bindPort));
}

DevServerNetUdp::~DevServerNetUdp()
{
    stop();
    delete m_node;
    m_logger->writeTrace("%s, destroy.", qUtf8Printable(m_path));
}

bool DevServerNetUdp::start()
{
    // A start while a listener exists keeps it and succeeds.
    if (m_listener)
        return true;
    readAddress();
    // With no address in the configuration, nothing listens and the row's item is shown in white
    // on red.
    if (m_bindAddress.isNull()) {
        m_node->setItem(QStringLiteral("Network UDP/IP at %1").arg(m_bindPort), true, Qt::white, Qt::red);
        return false;
    }
    m_listener = new NetUdpServer();
    m_listener->setBindAddress(m_bindAddress);
    m_listener->setBindPort(m_bindPort);
    m_listener->setLogger(m_logger);
    m_listener->setName(m_path);
    connect(m_listener, &NetUdpServer::signalSessionAccept, this, &DevServerNetUdp::slotSessionAccept);
    // Ended sessions are deleted on the thread that emits the signal, not queued to this object's
    // thread.
    connect(m_listener, &NetUdpServer::signalSessionKilled, this, &DevServerNetUdp::slotSessionKilled,
            Qt::DirectConnection);
    if (m_listener->start())
        return true;
    m_node->setItem(QStringLiteral("Network UDP/IP at %1").arg(m_bindPort), true, Qt::white, Qt::red);
    return false;
}

void DevServerNetUdp::readAddress()
{
    const QString key = QStringLiteral("DevServerNetUdp.BindAddress");
    // An address that is none never widens to every interface.
    m_bindAddress = ConfigCheck::address(m_path, key, QStringLiteral("0.0.0.0"), QStringLiteral("not listening"));
    m_address = LogText::quoted(m_config->getString(key, QStringLiteral("0.0.0.0")));
}

void DevServerNetUdp::stop()
{
    if (!m_listener)
        return;
    m_listener->stop();
    delete m_listener;
    m_listener = nullptr;
}

quint16 DevServerNetUdp::listenPort() const
{
    // Depends only on a listener existing; bound to 0, its serverPort is the port the system gave.
    return m_listener ? m_listener->serverPort() : 0;
}

void DevServerNetUdp::slotSessionAccept(quint32 id, PackInfo packInfo, QHostAddress peerAddress, quint16 peerPort)
{
    // Announcements that arrive after a stop start no session.
    if (!m_listener)
        return;
    // Each board gets the next port; past the last port number the count
    // starts again after the listening port rather than wrapping to 0.
    if (m_bindPort != 0)
        m_port = m_port == 0xFFFF ? quint16(m_bindPort + 1) : quint16(m_port + 1);
    // With bind port 7600 the boards get 7601, 7602 and so on, and after 65535 comes 7601 again;
    // with bind port 0, m_port stays 0 and each connection gets a port the system gives.
    auto *conn = new DevServerNetUdpConn(m_path, m_node, id, m_listener->bindAddress(), m_port, peerAddress, peerPort,
                                         packInfo, this);
    conn->setLogger(m_logger, m_path + QStringLiteral("/DevServerNetUdpConn"));
    // Polling mode: the session drives the board through its start, step and end hooks.
    conn->setEventMode(false);
    m_listener->startSession(conn);
}

void DevServerNetUdp::slotSessionKilled(NetUdpSession *session)
{
    delete session;
}
