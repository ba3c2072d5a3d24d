/*
 * Runs one opened USB board on its own thread: hands the device to the comm layer, identifies the
 * board, then steps until a step fails. The connection and the device share the stop flag, so the
 * sliced HID transfers end on a stop request.
 */
#include "service/devices/DevServerUsbConn.h"

#include "common/Logger.h"
#include "service/devices/DevMultiComm.h"
#include "service/devices/UsbDevice.h"

#include <QMetaType>
#include <QVector>

DevServerUsbConn::DevServerUsbConn(const QString &parentName, TreeNode *parentNode, UsbDevice *device, quint32 id,
                                   QObject *parent)
    : QThread(parent), m_logger(Logger::instance()), m_device(device),
      m_conn(parentName + QStringLiteral("/DevServerUsbConn"), parentNode, id, DevModelTable::Usb, 1, false)
{
    qRegisterMetaType<QVector<int>>("QVector<int>");
    m_conn.setStopFlag(&m_stop);
    m_device->setStopFlag(&m_stop);
}

DevServerUsbConn::~DevServerUsbConn()
{
    // The flag ends a blocked transfer, so wait() returns.
    requestStop();
    wait();
}

void DevServerUsbConn::run()
{
    m_conn.comm()->setUsbDevice(m_device.get());
    if (!stopRequested() && m_conn.identifyByExchange()) {
        emit signalConnectionOpened(this);
        m_conn.opened(QString());
        while (m_conn.step()) {
        }
        if (!stopRequested())
            emit signalConnectionClosed(this);
    }
    m_conn.close();
    // Freed only after m_conn.close(), since the comm layer was given only a raw pointer to it.
    m_device.reset();
}
