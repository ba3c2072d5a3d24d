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
    if (TestHooks::serialPorts(&ports))
        return ports;
    const QList<QSerialPortInfo> infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : infos)
        ports.append(info.portName());
    return ports;
}

void DevServerSerial::start()
{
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
        auto *conn = new DevServerSerialConn(m_path, m_node, port, m_nextId++);
        connect(conn, &QThread::finished, conn, &QObject::deleteLater);
        connect(conn, &DevServerSerialConn::signalConnectionOpened, this, &DevServerSerial::slotConnectionOpened);
        connect(conn, &DevServerSerialConn::signalConnectionClosed, this, &DevServerSerial::slotConnectionClosed);
        m_all.removeAll(nullptr);
        m_all.append(conn);
        conn->start();
    }
}

void DevServerSerial::stop()
{
    if (!m_started)
        return;
    m_started = false;
    m_logger->writeInfo("%s, stop listening RS232/RS485 devices.", qUtf8Printable(m_path));
    while (!m_open.isEmpty()) {
        DevServerSerialConn *conn = m_open.takeFirst();
        m_logger->writeTrace("%s, force close device, id:%u", qUtf8Printable(m_path), conn->id());
        endConnection(conn);
    }
    // Those still waiting for their board or identifying it.
    const QList<QPointer<DevServerSerialConn>> rest = m_all;
    for (const QPointer<DevServerSerialConn> &conn : rest) {
        if (conn)
            endConnection(conn);
    }
    m_all.clear();
}

// Its row hangs under the server's row, so a finished connection is deleted
// here rather than left to a later event loop turn.
void DevServerSerial::endConnection(DevServerSerialConn *conn)
{
    conn->requestStop();
    conn->wait();
    m_all.removeAll(conn);
    delete conn;
}

// A notice may arrive after stop() already ended its connection.
bool DevServerSerial::tracked(DevServerSerialConn *conn) const
{
    for (const QPointer<DevServerSerialConn> &c : m_all) {
        if (c == conn)
            return true;
    }
    return false;
}

void DevServerSerial::slotConnectionOpened(DevServerSerialConn *conn)
{
    if (!tracked(conn))
        return;
    m_open.append(conn);
    m_logger->writeTrace("%s, device open, id:%u.", qUtf8Printable(m_path), conn->id());
}

void DevServerSerial::slotConnectionClosed(DevServerSerialConn *conn)
{
    if (!tracked(conn))
        return;
    m_logger->writeTrace("%s, device closed, id:%u.", qUtf8Printable(m_path), conn->id());
    m_open.removeOne(conn);
}
