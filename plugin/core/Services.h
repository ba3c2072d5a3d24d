#pragma once

#include <QObject>
#include <QString>

class ISimulatorLink;
class Logger;
class NetTcpServer;
class Session;
class VarServer;

// Builds the plug-in's machinery at start-up (variable server, simulator link
// thread, idle session thread, TCP listener) and takes it down at the end.
// The listener binds "VarServer.BindAddress" (default 127.0.0.1).
class Services : public QObject
{
    Q_OBJECT

public:
    static constexpr quint16 DefaultPort = 6801;

    // link: the simulator link whose state opens the server; not owned.
    explicit Services(ISimulatorLink *link, QObject *parent = nullptr);
    ~Services() override;

    void start();
    void stop();

    const QString name = QStringLiteral("Velmora/Services");

public slots:
    void slotSessionAccept(qintptr socketDescriptor, quint32 sessionId);

private:
    Logger *m_logger;
    ISimulatorLink *m_link;
    VarServer *m_varServer = nullptr;
    NetTcpServer *m_tcpServer = nullptr;
    Session *m_session = nullptr;
};
