#pragma once

#include "service/devices/DevPort.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class QSerialPort;

// The byte pipe to a board on a serial port: opened exclusively at the boards'
// fixed line settings, moving raw bytes with short per-byte waits. Knows
// nothing of frames. Created, used and closed on its connection's thread.
class SerialDevice : public QObject, public DevPort
{
public:
    explicit SerialDevice(QObject *parent = nullptr);
    ~SerialDevice() override;

    bool open(const QString &portName);
    void close();
    bool isOpen() const;
    QString portName() const { return m_portName; }

    // A stop request cuts a wait short; the read or write then gives what it has.
    void setStopFlag(const std::atomic<quint8> *flag) { m_stop = flag; }

    // Up to `length` bytes: returns at the latest 50 + 10 per byte ms after the
    // call, or once 50 ms pass after a byte with none following. -1 when the
    // port fails or is closed; a failing port is closed at once.
    qint64 read(char *destination, qint64 length) override;
    // All of `length` bytes within 50 + 10 per byte ms, or what went out by then.
    qint64 write(const char *source, qint64 length) override;
    qint64 readNow(char *destination, qint64 length) override;

    static constexpr int IntervalMsecs = 50;
    static constexpr int PerByteMsecs = 10;
    static constexpr int ConstantMsecs = 50;

private:
    bool stopRequested() const { return m_stop && m_stop->load() != 0; }
    bool failed();

    std::unique_ptr<QSerialPort> m_port;
    QString m_portName;
    int m_slackMsecs = 0;
    const std::atomic<quint8> *m_stop = nullptr;
};
