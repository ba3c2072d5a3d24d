/*
 * Finds USB HID boards at start and on hotplug, and runs one connection thread per board that
 * opens. Each UsbDevice handed here is either deleted here (blacklisted, not a board, not
 * openable, or arriving after stop) or passed to a DevServerUsbConn, which then owns it. start()
 * enumerates the present devices, then creates the hotplug watcher and connects its arrival and
 * removed signals. stop() deletes the watcher, delivers the queued slot calls, then stops the
 * connections.
 */
#include "service/devices/DevServerUsb.h"

#include "common/Config.h"
#include "common/Logger.h"
#include "service/core/TreeNode.h"
#include "service/devices/DevServerUsbConn.h"
#include "service/devices/UsbDevice.h"
#include "service/devices/UsbHotplug.h"

#include <QCoreApplication>

DevServerUsb::DevServerUsb(const QString &parentName, TreeNode *parentNode, QObject *parent)
    : QObject(parent), m_path(parentName + QStringLiteral("/DevServerUsb")), m_logger(Logger::instance())
{
    m_logger->writeTrace("%s, create.", qUtf8Printable(m_path));
    m_node = new TreeNode(parentNode);
    m_node->setIcon(QStringLiteral("://FeatherIcons/share-2.svg"));
    m_node->setItem(QStringLiteral("USB HID"));
}

DevServerUsb::~DevServerUsb()
{
    stop();
    delete m_node;
    m_logger->writeTrace("%s, destroy.", qUtf8Printable(m_path));
}

const QSet<QString> &DevServerUsb::blacklist()
{
    // A lambda-initialised static: the config entry is read once per process, on the first call,
    // and later changes to it have no effect. For "A| B||  |C" the set is {A, B, C}: split skips
    // the empty part and the trimmed check skips the blank one.
    static const QSet<QString> names = [] {
        QSet<QString> set;
        const QString text = Config::instance()->getString(QStringLiteral("DevServerUsb.Blacklist"), QString());
        for (const QString &name : text.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
            if (!name.trimmed().isEmpty())
                set.insert(name.trimmed());
        }
        return set;
    }();
    return names;
}

bool DevServerUsb::isBlacklisted(const UsbDevice *device) const
{
    // The product name is trimmed like the entries; each hit writes a warning.
    const QString name = device->product().trimmed();
    if (!blacklist().contains(name))
        return false;
    m_logger->writeWarning("Device in Blacklist '%s'", qUtf8Printable(name));
    return true;
}

bool DevServerUsb::isBoard(const UsbDevice *device) const
{
    // Both ids must match exactly.
    return device->vendorId() == BoardVendorId && device->productId() == BoardProductId;
}

void DevServerUsb::start()
{
    if (m_started)
        return;
    m_started = true;
    m_logger->writeInfo("%s, start and listening USB devices.", qUtf8Printable(m_path));
    const QList<UsbDevice *> present = UsbHotplug::enumerate(BoardVendorId, BoardProductId);
    for (UsbDevice *device : present) {
        // The blacklist is checked first, so a blacklisted board logs its warning; a device
        // rejected here is freed, since nothing else holds it.
        if (isBlacklisted(device) || !isBoard(device))
            delete device;
        else
            openOrDrop(device);
    }
    // m_hotplug is non-null only between start() and stop().
    m_hotplug = new UsbHotplug();
    connect(m_hotplug, &UsbHotplug::arrival, this, &DevServerUsb::arrival);
    connect(m_hotplug, &UsbHotplug::removed, this, &DevServerUsb::removed);
}

void DevServerUsb::arrival(UsbDevice *device)
{
    m_logger->writeTrace("%s, arrival, VID:0x%04x, PID:0x%04x, Name:%s", qUtf8Printable(m_path), device->vendorId(),
                         device->productId(), qUtf8Printable(device->product()));
    // After stop, arrivals still queued are only freed.
    if (!m_started || isBlacklisted(device) || !isBoard(device)) {
        // arrival owns every device it is passed, so one it does not serve must be freed here.
        delete device;
        return;
    }
    openOrDrop(device);
}

// A device may be gone again between being listed and being opened.
void DevServerUsb::openOrDrop(UsbDevice *device)
{
    // On success the device goes to a connection; on failure it is logged and freed.
    if (device->open()) {
        openConnection(device);
        return;
    }
    m_logger->writeInfo("%s, device cannot be opened: %s", qUtf8Printable(m_path), qUtf8Printable(device->path()));
    delete device;
}

void DevServerUsb::openConnection(UsbDevice *device)
{
    auto *conn = new DevServerUsbConn(m_path, m_node, device, m_nextId++);
    // The connection has no QObject parent and deletes itself once its thread ends.
    connect(conn, &QThread::finished, conn, &QObject::deleteLater);
    connect(conn, &DevServerUsbConn::signalConnectionOpened, this, &DevServerUsb::slotConnectionOpened);
    connect(conn, &DevServerUsbConn::signalConnectionClosed, this, &DevServerUsb::slotConnectionClosed);
    m_connections.add(conn);
    // Signals from the connection come from its own thread and reach the slots as queued calls on
    // this thread.
    conn->start(QThread::InheritPriority);
}

void DevServerUsb::stop()
{
    if (!m_started)
        return;
    m_started = false;
    m_logger->writeInfo("%s, stop listening USB devices.", qUtf8Printable(m_path));
    // No arrival starts a connection from here on; those already queued are freed.
    delete m_hotplug;
    m_hotplug = nullptr;
    // Delivers the slot calls already queued for this object now; with m_started false, each
    // queued arrival just frees its device.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    m_connections.stopAll([this](DevServerUsbConn *conn) {
        m_logger->writeTrace("%s, force close device, id:%u", qUtf8Printable(m_path), conn->id());
    });
}

void DevServerUsb::slotConnectionOpened(DevServerUsbConn *conn)
{
    // Only a transition the list accepts is logged.
    if (!m_connections.opened(conn))
        return;
    m_logger->writeInfo("%s, device notification open, id:%u.", qUtf8Printable(m_path), conn->id());
}

void DevServerUsb::slotConnectionClosed(DevServerUsbConn *conn)
{
    if (!m_connections.closed(conn))
        return;
    m_logger->writeInfo("%s, closed device notification, id:%u.", qUtf8Printable(m_path), conn->id());
}
