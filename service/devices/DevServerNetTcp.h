#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>

class Config;
class Logger;
class NetTcpServer;
class NetTcpSession;
class TreeNode;

// Listens for boards that connect over TCP and runs each accepted socket as a
// DevServerNetTcpConn.
class DevServerNetTcp : public QObject
{
    Q_OBJECT

public:
    DevServerNetTcp(const QString &parentName, TreeNode *parentNode, QObject *parent = nullptr);
    ~DevServerNetTcp() override;

    bool start();
    void stop();

    QString pathName() const { return m_path; }
    TreeNode *node() const { return m_node; }
    // The port listened on (the configured one, or the one given for 0); 0 when not listening.
    quint16 listenPort() const;
    NetTcpServer *listener() const { return m_listener; }

public slots:
    void slotSessionAccept(qintptr socketDescriptor, quint32 id);
    void slotSessionKilled(NetTcpSession *session);

private:
    void readSettings();

    QString m_path;
    Config *m_config;
    Logger *m_logger;
    TreeNode *m_node;
    NetTcpServer *m_listener = nullptr;
    QString m_address;          // as the file holds it, for the log
    QHostAddress m_bindAddress; // null when the file holds no address
    quint16 m_port = 0;
};
