#pragma once

#include "service/devices/DevConnection.h"

#include <QString>
#include <QThread>

#include <atomic>
#include <memory>

class Logger;
class TreeNode;
class UsbDevice;

// One USB HID board: identified, then polled until it fails, its driver
// closes it or the server stops it. Owns its UsbDevice, opened by the server.
// One failed step is forgiven per connection.
class DevServerUsbConn : public QThread
{
    Q_OBJECT

public:
    DevServerUsbConn(const QString &parentName, TreeNode *parentNode, UsbDevice *device, quint32 id,
                     QObject *parent = nullptr);
    ~DevServerUsbConn() override;

    // GUI thread: never cleared once made.
    void requestStop() { m_stop.store(1); }
    bool stopRequested() const { return m_stop.load() != 0; }

    quint32 id() const { return m_conn.id(); }
    TreeNode *node() const { return m_conn.node(); }

signals:
    void signalConnectionOpened(DevServerUsbConn *conn);
    void signalConnectionClosed(DevServerUsbConn *conn);

protected:
    void run() override;

private:
    Logger *m_logger;
    std::unique_ptr<UsbDevice> m_device;
    std::atomic<quint8> m_stop {0};
    DevConnection m_conn;
};
