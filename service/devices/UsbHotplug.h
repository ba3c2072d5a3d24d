#pragma once

#include "service/devices/UsbDevice.h"

#include <QList>
#include <QThread>

#include <memory>

class HidMonitor;
class Logger;

// The HID devices present, and a watcher of HID devices being plugged in and
// removed, on a thread of its own. It reports every HID device: its filters
// stay 0.
class UsbHotplug : public QThread
{
    Q_OBJECT

public:
    // Starts watching at once; the thread then reports what it sees.
    explicit UsbHotplug(QObject *parent = nullptr);
    // Ends the thread's event loop and waits for it.
    ~UsbHotplug() override;

    // The devices present that could be probed and whose ids match (0: any),
    // in a stable order. The caller owns them.
    static QList<UsbDevice *> enumerate(quint16 vendorId, quint16 productId);

    // False when the machine gives no arrivals and removals: hot-plug is off.
    bool isWatching() const { return m_monitor != nullptr; }

signals:
    // A HID device was plugged in; the receiver owns the device.
    void arrival(UsbDevice *device);
    // A HID device was removed.
    void removed();

protected:
    void run() override;

private:
    void takeEvents();
    static bool matches(quint16 filter, quint16 id) { return filter == 0 || filter == id; }

    Logger *m_logger;
    quint16 m_vendorFilter = 0;
    quint16 m_productFilter = 0;
    std::unique_ptr<HidMonitor> m_monitor;
};
