#pragma once

#include "common/PackInfo.h"

#include <QHostAddress>
#include <QObject>
#include <QString>

class Config;
class Logger;
class NetUdpServer;
class NetUdpSession;
class TreeNode;

// Listens for the announcements of UDP boards and serves each one from a
// DevServerNetUdpConn bound to the next port after the listening one. Bound to
// port 0 (tests), it listens on a port the system gives, and so do the
// connections.
class DevServerNetUdp : public QObject
{
    Q_OBJECT

public:
    DevServerNetUdp(const QString &parentName, TreeNode *parentNode, QObject *parent = nullptr);
    ~DevServerNetUdp() override;

    bool start();
    void stop();

    QString pathName() const { return m_path; }
    TreeNode *node() const { return m_node; }
    quint16 port() const { return m_port; }
    // The port listened on (the configured one, or the one given for 0); 0 when not listening.
    quint16 listenPort() const;
    NetUdpServer *listener() const { return m_listener; }

public slots:
    void slotSessionAccept(quint32 id, PackInfo packInfo, QHostAddress peerAddress, quint16 peerPort);
    void slotSessionKilled(NetUdpSession *session);

private:
    void readAddress();

    QString m_path;
    Config *m_config;
    Logger *m_logger;
    TreeNode *m_node;
    NetUdpServer *m_listener = nullptr;
    quint16 m_bindPort;
    quint16 m_port;
    QString m_address;          // as the file holds it, for the log
    QHostAddress m_bindAddress; // null when the file holds no address
};
