/*
 * Owns the four transport servers under one "Devices" tree row. start() creates and starts the
 * TCP, UDP, serial and USB servers in that order, each under this object's node. stop() stops and
 * deletes them in the reverse order and nulls each pointer. Both are guarded by m_started. The
 * destructor calls stop() before deleting the node that the servers' nodes were created under.
 */
#include "service/devices/Devices.h"

#include "common/Logger.h"
#include "service/core/TreeNode.h"
#include "service/devices/DevServerNetTcp.h"
#include "service/devices/DevServerNetUdp.h"
#include "service/devices/DevServerSerial.h"
#include "service/devices/DevServerUsb.h"

Devices::Devices(const QString &parentPath, TreeNode *base, QObject *parent)
    : QObject(parent), m_path(parentPath + QStringLiteral("/Devices")), m_logger(Logger::instance())
{
    m_logger->writeTrace("%s, create.", qUtf8Printable(m_path));
    m_node = new TreeNode(base, this);
    m_node->setIcon(QStringLiteral("://FeatherIcons/cpu.svg"));
    m_node->setItem(QStringLiteral("Devices"));
}

Devices::~Devices()
{
    stop();
    delete m_node;
    m_logger->writeTrace("%s, destroy.", qUtf8Printable(m_path));
}

void Devices::start()
{
    if (m_started)
        return;
    m_started = true;
    m_logger->writeInfo("%s, start.", qUtf8Printable(m_path));
    // The servers get no QObject parent; stop() is what deletes them.
    m_tcp = new DevServerNetTcp(m_path, m_node);
    m_tcp->start();
    m_udp = new DevServerNetUdp(m_path, m_node);
    m_udp->start();
    m_serial = new DevServerSerial(m_path, m_node);
    m_serial->start();
    m_usb = new DevServerUsb(m_path, m_node);
    m_usb->start();
}

void Devices::stop()
{
    if (!m_started)
        return;
    m_started = false;
    // Each stop waits for that server's connection threads.
    if (m_usb) {
        m_usb->stop();
        delete m_usb;
        m_usb = nullptr;
    }
    if (m_serial) {
        m_serial->stop();
        delete m_serial;
        m_serial = nullptr;
    }
    if (m_udp) {
        m_udp->stop();
        delete m_udp;
        m_udp = nullptr;
    }
    if (m_tcp) {
        m_tcp->stop();
        delete m_tcp;
        m_tcp = nullptr;
    }
    m_logger->writeInfo("%s, stop.", qUtf8Printable(m_path));
}
