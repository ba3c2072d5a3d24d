#include "service/devices/SerialDevice.h"

#include "platform/TestHooks.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QSerialPort>

namespace {
// Waits are cut into slices so that a stop request is seen between them.
constexpr int SliceMsecs = 20;
} // namespace

SerialDevice::SerialDevice(QObject *parent) : QObject(parent) {}

SerialDevice::~SerialDevice()
{
    close();
}

bool SerialDevice::open(const QString &portName)
{
    close();
    m_portName = portName;
    m_slackMsecs = TestHooks::serialSlackMsecs();
    m_port = std::make_unique<QSerialPort>();
    m_port->setPortName(portName);
    if (!m_port->open(QIODevice::ReadWrite)) {
        close();
        return false;
    }
    const bool configured = m_port->setBaudRate(QSerialPort::Baud115200) && m_port->setDataBits(QSerialPort::Data8)
                            && m_port->setParity(QSerialPort::NoParity) && m_port->setStopBits(QSerialPort::OneStop)
                            && m_port->setFlowControl(QSerialPort::NoFlowControl);
    if (!configured) {
        close();
        return false;
    }
    // A port without modem lines (a virtual one) refuses these; the board needs
    // them low, not present.
    m_port->setDataTerminalReady(false);
    m_port->setRequestToSend(false);
    m_port->clearError();
    m_port->clear();
    return true;
}

void SerialDevice::close()
{
    if (!m_port)
        return;
    if (m_port->isOpen())
        m_port->close();
    m_port.reset();
}

bool SerialDevice::isOpen() const
{
    return m_port && m_port->isOpen();
}

// A read or resource error means the line is gone (the peer hung up): close at
// once, so that nothing keeps polling a dead descriptor.
bool SerialDevice::failed()
{
    const QSerialPort::SerialPortError error = m_port->error();
    if (error == QSerialPort::NoError || error == QSerialPort::TimeoutError) {
        m_port->clearError();
        return false;
    }
    close();
    return true;
}

qint64 SerialDevice::read(char *destination, qint64 length)
{
    if (!isOpen() || length < 0)
        return -1;
    if (length == 0)
        return 0;
    QElapsedTimer clock;
    clock.start();
    const qint64 total = ConstantMsecs + m_slackMsecs + PerByteMsecs * length;
    qint64 got = 0;
    qint64 lastByteAt = -1;
    for (;;) {
        const qint64 n = m_port->read(destination + got, length - got);
        if (n < 0) {
            close();
            return -1;
        }
        if (n > 0) {
            got += n;
            lastByteAt = clock.elapsed();
        }
        if (got == length || stopRequested())
            return got;
        const qint64 now = clock.elapsed();
        qint64 left = total - now;
        if (lastByteAt >= 0)
            left = qMin(left, lastByteAt + IntervalMsecs - now);
        if (left <= 0)
            return got;
        if (!m_port->waitForReadyRead(int(qMin<qint64>(left, SliceMsecs))) && failed())
            return -1;
    }
}

qint64 SerialDevice::readNow(char *destination, qint64 length)
{
    if (!isOpen() || length < 0)
        return -1;
    if (m_port->bytesAvailable() == 0 && !m_port->waitForReadyRead(0) && failed())
        return -1;
    const qint64 n = m_port->read(destination, length);
    if (n < 0)
        close();
    return n;
}

qint64 SerialDevice::write(const char *source, qint64 length)
{
    if (!isOpen() || length < 0)
        return -1;
    if (length == 0)
        return 0;
    const qint64 queued = m_port->write(source, length);
    if (queued < 0) {
        failed();
        return -1;
    }
    QDeadlineTimer deadline(ConstantMsecs + PerByteMsecs * length);
    while (m_port->bytesToWrite() > 0) {
        if (deadline.hasExpired() || stopRequested())
            break;
        const int slice = int(qMin<qint64>(deadline.remainingTime(), SliceMsecs));
        if (!m_port->waitForBytesWritten(slice) && failed())
            return -1;
    }
    const qint64 pending = m_port->bytesToWrite();
    if (pending > 0) {
        // What did not go out in time is not sent later out of step with the frame.
        m_port->clear(QSerialPort::Output);
    }
    return queued - pending;
}
