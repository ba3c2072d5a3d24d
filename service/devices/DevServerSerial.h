#pragma once

#include "service/devices/DevConnectionList.h"
#include "service/devices/DevServerSerialConn.h"

#include <QObject>
#include <QString>
#include <QStringList>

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
    int openCount() const { return m_connections.openCount(); }

    // The ports the system lists, or those of the test hook when it is set.
    static QStringList availablePorts();

public slots:
    void slotConnectionOpened(DevServerSerialConn *conn);
    void slotConnectionClosed(DevServerSerialConn *conn);

private:
    void scan();

    QString m_path;
    Logger *m_logger;
    TreeNode *m_node;
    DevConnectionList<DevServerSerialConn> m_connections;
    quint32 m_nextId = 1;
    bool m_started = false;
};
