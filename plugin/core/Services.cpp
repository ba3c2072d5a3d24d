/*
 * start builds everything in a fixed order: the shared VarServer is given the link and started,
 * then the link, then the idle Session thread, then the TCP listener. Each socket the listener
 * accepts becomes a NetTcpConn in event mode. stop works the other way round: the listener first,
 * then the link, then the Session thread is woken and joined. The VarServer singleton is not
 * destroyed here.
 */
#include "plugin/core/Services.h"

#include "common/Config.h"
#include "common/Logger.h"
#include "common/NetTcpServer.h"
#include "platform/TestHooks.h"
#include "plugin/core/ISimulatorLink.h"
#include "plugin/core/NetTcpConn.h"
#include "plugin/core/Session.h"
#include "plugin/core/VarServer.h"

#include <QHostAddress>

Services::Services(ISimulatorLink *link, QObject *parent)
    : QObject(parent), m_logger(Logger::instance()), m_link(link)
{
    m_logger->writeTrace("%s, create.", qUtf8Printable(name));
}

Services::~Services()
{
    m_logger->writeTrace("%s, destroy.", qUtf8Printable(name));
}

void Services::start()
{
    m_logger->writeInfo("%s, start.", qUtf8Printable(name));

    m_varServer = VarServer::instance();
    // The link is set before the listener exists, so no request can find the server without one.
    m_varServer->setLink(m_link);
    m_varServer->start();

    if (m_link)
        m_link->startLink();

    m_session = new Session;
    m_session->start(QThread::InheritPriority);

    const QString addressText = Config::instance()->getString(QStringLiteral("VarServer.BindAddress"),
                                                              QStringLiteral("127.0.0.1"));
    // QHostAddress takes only numeric addresses. A host name such as "localhost" gives a null
    // address, which logs an error and falls back to 127.0.0.1.
    QHostAddress address(addressText.trimmed());
    if (address.isNull()) {
        m_logger->writeError("%s, invalid VarServer.BindAddress [%s], using 127.0.0.1.", qUtf8Printable(name),
                             qUtf8Printable(addressText));
        address = QHostAddress(QHostAddress::LocalHost);
    }
    m_tcpServer = new NetTcpServer;
    m_tcpServer->setBindAddress(address);
    // The port comes from the test hook, given DefaultPort.
    m_tcpServer->setBindPort(TestHooks::varServerPort(DefaultPort));
    m_tcpServer->setLogger(m_logger);
    m_tcpServer->setName(QStringLiteral("Velmora/Services/NetTcpServer"));
    connect(m_tcpServer, &NetTcpServer::signalSessionAccept, this, &Services::slotSessionAccept);
    // A stopped session's thread has finished; nothing else refers to it.
    connect(m_tcpServer, &NetTcpServer::signalSessionKilled, this, [](NetTcpSession *session) { delete session; });
    m_tcpServer->start();
}

void Services::slotSessionAccept(qintptr socketDescriptor, quint32 sessionId)
{
    // Made without a parent; it is freed only through the killed signal above.
    auto *connection = new NetTcpConn(socketDescriptor, sessionId);
    connection->setEventMode(true);
    m_tcpServer->startSession(connection);
}

void Services::stop()
{
    m_logger->writeTrace("%s, stop.", qUtf8Printable(name));
    m_logger->writeTrace("%s, wait for finish connections.", qUtf8Printable(name));

    // The listener goes first so no client is accepted while the link and the thread come down.
    if (m_tcpServer) {
        m_tcpServer->stop();
        delete m_tcpServer;
        m_tcpServer = nullptr;
    }
    if (m_link)
        m_link->stopLink();
    if (m_session) {
        m_session->stop();
        // The thread must be joined before delete; Qt aborts when a running QThread is destroyed.
        m_session->wait();
        delete m_session;
        m_session = nullptr;
    }
}
