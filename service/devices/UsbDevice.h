#pragma once

#include "service/devices/DevPort.h"

#include <QElapsedTimer>
#include <QMetaType>
#include <QString>

#include <atomic>
#include <memory>

class HidHandle;

// One USB HID board reached by its device path: its identity strings, and one
// 64-byte output report and one input report at a time. A read waits until the
// board sends its report or the device fails; a stop request ends the wait.
// Made on the GUI thread, then used only by its connection's thread.
class UsbDevice : public DevPort
{
public:
    static constexpr int ReportLength = 64;   // without the report id byte
    static constexpr int MaxPathLength = 259;

    explicit UsbDevice(const QString &path);
    ~UsbDevice() override;

    UsbDevice(const UsbDevice &) = delete;
    UsbDevice &operator=(const UsbDevice &) = delete;

    // Opens the path, reads the ids and strings when the device gives them
    // (else they stay 0 and empty), closes again. False when it cannot be opened.
    bool probe();
    bool open();
    void close();
    bool isOpen() const { return m_handle != nullptr; }

    // One input report: copies up to `length` of its 64 bytes and gives 64; 0
    // when the device is closed; -1 when it fails, is gone, sends a report of
    // another size or a stop was requested.
    qint64 read(char *destination, qint64 length) override;
    // An input report that arrived already, as read gives it, but -2 for one
    // of another size (dropped); 0 when none waits.
    qint64 readNow(char *destination, qint64 length) override;
    // One output report of `length` bytes (at most 64; the rest of the report
    // keeps what the buffer held): 64 when it went out; 0 when the device is
    // closed; -1 when it fails.
    qint64 write(const char *source, qint64 length) override;

    void setStopFlag(const std::atomic<quint8> *flag) { m_stop = flag; }

    QString path() const { return m_path; }
    quint16 vendorId() const { return m_vendorId; }
    quint16 productId() const { return m_productId; }
    quint16 versionNumber() const { return m_versionNumber; }
    QString manufacturer() const { return m_manufacturer; }
    QString product() const { return m_product; }
    quint32 lastReadCount() const { return m_lastRead; }
    quint32 lastWriteCount() const { return m_lastWrite; }

private:
    // A report `n` bytes long (or a failure) as read gives it.
    qint64 taken(int n, const unsigned char *received, char *destination, qint64 length);
    void reportDropped(int length);

    QString m_path;
    quint16 m_vendorId = 0;
    quint16 m_productId = 0;
    quint16 m_versionNumber = 0;
    QString m_manufacturer;
    QString m_product;
    std::unique_ptr<HidHandle> m_handle;
    // Report id first; the id is only ever rewritten by a received report's.
    unsigned char m_report[ReportLength + 1] = {};
    quint32 m_lastRead = 0;
    quint32 m_lastWrite = 0;
    const std::atomic<quint8> *m_stop = nullptr;
    QElapsedTimer m_lastDropLine;
};

Q_DECLARE_METATYPE(UsbDevice *)
