/*
 * Probes one serial port and polls the board on it, all on the connection's own thread. run()
 * keeps its SerialDevice on the stack, shares the stop flag with it and with the DevConnection,
 * opens the port, pauses, identifies the board, then steps until a step fails. The close signal is
 * emitted only when polling ended without a stop request, so a stop from the server reports no
 * close.
 */
#include "service/devices/DevServerSerialConn.h"

#include "common/Logger.h"
#include "platform/TestHooks.h"
#include "service/core/TreeNode.h"
#include "service/devices/DevMultiComm.h"
#include "service/devices/SerialDevice.h"

#include <QMetaType>
#include <QVector>

DevServerSerialConn::DevServerSerialConn(const QString &parentName, TreeNode *parentNode, const QString &portName,
                                         quint32 id, QObject *parent)
    : QThread(parent), m_portName(portName), m_logger(Logger::instance()),
      m_conn(parentName + QStringLiteral("/DevServerSerialConn"), parentNode, id, DevModelTable::Serial, 1, false)
{
    // Registers the type name so QVector<int> values can travel through queued connections between
    // threads.
    qRegisterMetaType<QVector<int>>("QVector<int>");
    m_conn.setStopFlag(&m_stop);
    m_conn.node()->setItem(QStringLiteral("-- Detect on %1 --").arg(portName));
    m_conn.node()->setAddress(QStringLiteral("Serial at %1").arg(portName));
}

DevServerSerialConn::~DevServerSerialConn()
{
    // Setting the flag before wait() makes the device's sliced reads and writes return early.
    requestStop();
    wait();
    m_logger->writeTrace("%s, destroy, Port:%s.", qUtf8Printable(m_conn.pathName()), qUtf8Printable(m_portName));
}

void DevServerSerialConn::run()
{
    SerialDevice device;
    device.setStopFlag(&m_stop);
    if (device.open(m_portName)) {
        // The board needs time after the port opens (a reset on DTR) before it answers.
        m_conn.pause(TestHooks::scaledWait(ProbeWaitMsecs));
        m_conn.comm()->setSerialDevice(&device);
        if (!stopRequested() && m_conn.identifyByExchange()) {
            emit signalConnectionOpened(this);
            m_conn.opened(QStringLiteral("Serial at %1").arg(m_portName));
            pollLoop();
            if (!stopRequested())
                emit signalConnectionClosed(this);
        }
    }
    // Both closes run on every path, also when the port did not open or the board was not
    // identified.
    m_conn.close();
    device.close();
}

void DevServerSerialConn::pollLoop()
{
    // A step returning false ends polling.
    while (m_conn.step()) {
    }
}
