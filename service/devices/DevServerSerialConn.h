#pragma once

#include "service/devices/DevConnection.h"

#include <QString>
#include <QThread>

#include <atomic>

class Logger;
class TreeNode;

// One serial port probed for a board and, once one answers, the board's poll
// loop. Owns its SerialDevice, made when the thread starts. One failed step is
// forgiven per connection.
class DevServerSerialConn : public QThread
{
    Q_OBJECT

public:
    DevServerSerialConn(const QString &parentName, TreeNode *parentNode, const QString &portName, quint32 id,
                        QObject *parent = nullptr);
    ~DevServerSerialConn() override;

    // GUI thread: never cleared once made.
    void requestStop() { m_stop.store(1); }
    bool stopRequested() const { return m_stop.load() != 0; }

    quint32 id() const { return m_conn.id(); }
    QString portName() const { return m_portName; }
    TreeNode *node() const { return m_conn.node(); }

    static constexpr int ProbeWaitMsecs = 6000;

signals:
    void signalConnectionOpened(DevServerSerialConn *conn);
    void signalConnectionClosed(DevServerSerialConn *conn);

protected:
    void run() override;

private:
    void pollLoop();

    QString m_portName;
    Logger *m_logger;
    std::atomic<quint8> m_stop {0};
    DevConnection m_conn;
};
