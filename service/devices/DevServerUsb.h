#pragma once

#include "service/devices/DevConnectionList.h"
#include "service/devices/DevServerUsbConn.h"

#include <QObject>
#include <QSet>
#include <QString>

class Logger;
class TreeNode;
class UsbDevice;
class UsbHotplug;

// Serves the boards on USB HID: those present at start and those plugged in
// later, each on a connection thread of its own. Every board of the line
// carries one vendor and one product id; products named in the blacklist
// share those ids and are not served. All of it runs on the GUI thread.
class DevServerUsb : public QObject
{
    Q_OBJECT

public:
    static constexpr quint16 BoardVendorId = 0x04D8;
    static constexpr quint16 BoardProductId = 0xF000;

    DevServerUsb(const QString &parentName, TreeNode *parentNode, QObject *parent = nullptr);
    ~DevServerUsb() override;

    void start();
    void stop();

    QString pathName() const { return m_path; }
    TreeNode *node() const { return m_node; }
    int openCount() const { return m_connections.openCount(); }
    UsbHotplug *hotplug() const { return m_hotplug; }

    bool isBlacklisted(const UsbDevice *device) const;
    // The product names not served: "DevServerUsb.Blacklist", names separated
    // by "|", read once on first use.
    static const QSet<QString> &blacklist();

public slots:
    void arrival(UsbDevice *device);
    // A removed board is noticed by its own connection, whose exchanges fail.
    void removed() {}
    void slotConnectionOpened(DevServerUsbConn *conn);
    void slotConnectionClosed(DevServerUsbConn *conn);

private:
    bool isBoard(const UsbDevice *device) const;
    void openOrDrop(UsbDevice *device);
    void openConnection(UsbDevice *device);

    QString m_path;
    Logger *m_logger;
    TreeNode *m_node;
    DevConnectionList<DevServerUsbConn> m_connections;
    quint32 m_nextId = 1;
    UsbHotplug *m_hotplug = nullptr;
    bool m_started = false;
};
