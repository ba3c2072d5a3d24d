#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class DevServerSerialConn;
class Logger;
class TreeNode;

// Serves boards on serial ports: at start every listed port gets a connection
// that opens it, waits for the board and identifies it. No later scan: a board
// plugged in afterwards is found at the next start.
class DevServerSerial : public QObject
{
    Q_OBJECT

public:
    DevServerSerial(const QString &parentName, TreeNode *parentNode, QObject *parent = nullptr);
    ~DevServerSerial() override;

    void start();
    void stop();

    QString pathName() const { return m_path; }
    TreeNode *node() const { return m_node; }
    int openCount() const { return m_open.size(); }

    // The ports the system lists, or those of the test hook when it is set.
    static QStringList availablePorts();

public slots:
    void slotConnectionOpened(DevServerSerialConn *conn);
    void slotConnectionClosed(DevServerSerialConn *conn);

private:
    void scan();
    void endConnection(DevServerSerialConn *conn);
    bool tracked(DevServerSerialConn *conn) const;

    QString m_path;
    Logger *m_logger;
    TreeNode *m_node;
    QList<DevServerSerialConn *> m_open;
    // Every connection from its creation, so that one still waiting or
    // identifying never outlives the server.
    QList<QPointer<DevServerSerialConn>> m_all;
    quint32 m_nextId = 1;
    bool m_started = false;
};
