/*
 * Runs one probing thread per serial port listed when the server starts. start() sets the started
 * flag and scans once. Each connection gets the next id, deletes itself when its thread finishes,
 * and reports opening and closing back to the two slots, which log only what m_connections
 * accepts. stop() clears the flag and hands every listed connection to stopAll, logging each
 * forced close. The destructor calls stop() before deleting the tree node the connections were
 * created under.
 */
#include "service/devices/DevServerSerial.h"

#include "common/Logger.h"
#include "platform/TestHooks.h"
#include "service/core/TreeNode.h"
#include "service/devices/DevServerSerialConn.h"

#include <QSerialPortInfo>

DevServerSerial::DevServerSerial(const QString &parentName, TreeNode *parentNode, QObject *parent)
    : QObject(parent), m_path(parentName + QStringLiteral("/DevServerSerial")), m_logger(Logger::instance())
{
    m_logger->writeTrace("%s, create.", qUtf8Printable(m_path));
    m_node = new TreeNode(parentNode);
    m_node->setIcon(QStringLiteral("://FeatherIcons/share-2.svg"));
    m_node->setItem(QStringLiteral("Serial RS232/RS485"));
}

DevServerSerial::~DevServerSerial()
{
    stop();
    delete m_node;
    m_logger->writeTrace("%s, destroy.", qUtf8Printable(m_path));
}

QStringList DevServerSerial::availablePorts()
{
    QStringList ports;
    // When the test hook fills the list, the system is never asked, so tests decide exactly which
    // ports get a connection.
    if (TestHooks::serialPorts(&ports))
        return ports;
    const QList<QSerialPortInfo> infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : infos)
        ports.append(info.portName());
    return ports;
}

void DevServerSerial::start()
{
    // A second start does nothing; without this guard a second scan would start another thread on
    // every port already in use.
    if (m_started)
        return;
    m_started = true;
    m_logger->writeInfo("%s, start and listening RS232/RS485 devices.", qUtf8Printable(m_path));
    scan();
}

void DevServerSerial::scan()
{
    const QStringList ports = availablePorts();
    for (const QString &port : ports) {
        // m_nextId is never reset, so ids stay distinct across stop and start of this object: two
        // ports at the first start get ids 1 and 2, and the next start gives them 3 and 4.
        auto *conn = new DevServerSerialConn(m_path, m_node, port, m_nextId++);
        connect(conn, &QThread::finished, conn, &QObject::deleteLater);
        // These signals are emitted from the connection's own thread, so the slots run later on
        // this object's thread as queued calls.
        connect(conn, &DevServerSerialConn::signalConnectionOpened, this, &DevServerSerial::slotConnectionOpened);
        connect(conn, &DevServerSerialConn::signalConnectionClosed, this, &DevServerSerial::slotConnectionClosed);
        // The connection is listed before its thread starts, so an open signal sent at once finds
        // it in the list.
        m_connections.add(conn);
        conn->start();
    }
}

void DevServerSerial::stop()
{
    // Stop before start, or a second stop, does nothing; this also lets the destructor call stop()
    // unconditionally.
    if (!m_started)
        return;
    m_started = false;
    m_logger->writeInfo("%s, stop listening RS232/RS485 devices.", qUtf8Printable(m_path));
    // Also those still waiting for their board or identifying it.
    m_connections.stopAll([this](DevServerSerialConn *conn) {
        m_logger->writeTrace("%s, force close device, id:%u", qUtf8Printable(m_path), conn->id());
    });
}

void DevServerSerial::slotConnectionOpened(DevServerSerialConn *conn)
{
    // Only a transition the list accepts is logged.
    if (!m_connections.opened(conn))
        return;
    m_logger->writeTrace("%s, device open, id:%u.", qUtf8Printable(m_path), conn->id());
}

void DevServerSerial::slotConnectionClosed(DevServerSerialConn *conn)
{
    if (!m_connections.closed(conn))
        return;
    m_logger->writeTrace("%s, device closed, id:%u.", qUtf8Printable(m_path), conn->id());
}
