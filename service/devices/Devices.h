/*
 * Holds the transport servers; the four server accessors return them only between start() and
 * stop(), and null otherwise.
 */
#pragma once

#include <QObject>
#include <QString>

class DevServerNetTcp;
class DevServerNetUdp;
class DevServerSerial;
class DevServerUsb;
class Logger;
class TreeNode;

// The device servers of the service, one per transport, under one tree row.
class Devices : public QObject
{
    Q_OBJECT

public:
    Devices(const QString &parentPath, TreeNode *base, QObject *parent = nullptr);
    ~Devices() override;

    void start();
    void stop();

    QString path() const { return m_path; }
    TreeNode *node() const { return m_node; }
    DevServerNetTcp *tcpServer() const { return m_tcp; }
    DevServerNetUdp *udpServer() const { return m_udp; }
    DevServerSerial *serialServer() const { return m_serial; }
    DevServerUsb *usbServer() const { return m_usb; }

private:
    QString m_path;
    Logger *m_logger;
    TreeNode *m_node;
    bool m_started = false;
    // Null until start() and again after stop(); owned here and deleted by stop().
    DevServerNetTcp *m_tcp = nullptr;
    DevServerNetUdp *m_udp = nullptr;
    DevServerSerial *m_serial = nullptr;
    DevServerUsb *m_usb = nullptr;
};
