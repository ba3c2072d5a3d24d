/*
 * Lists the HID devices present and, on a thread of its own, turns the platform monitor's plug and
 * unplug events into signals. The constructor starts the thread at once. run waits on the
 * monitor's descriptor inside the thread's event loop and hands each batch of events to
 * takeEvents. takeEvents probes each arrival and emits it when its ids pass the filters. A probed
 * device that is not emitted is deleted here; an emitted one passes to the receiver.
 */
#include "service/devices/UsbHotplug.h"

#include "common/Logger.h"
#include "platform/HidBackend.h"

#include <QSocketNotifier>

UsbHotplug::UsbHotplug(QObject *parent)
    : QThread(parent), m_logger(Logger::instance()), m_monitor(HidBackend::instance()->monitor())
{
    // The pointer type is registered under both names so that the arrival signal's argument can
    // cross threads in a queued connection.
    qRegisterMetaType<UsbDevice *>("UsbDevice");
    qRegisterMetaType<UsbDevice *>("UsbDevice*");
    // m_monitor is already set by the initializer list, so run can read it as soon as the thread
    // starts.
    start(QThread::InheritPriority);
}

UsbHotplug::~UsbHotplug()
{
    // exit only asks the loop to end; wait blocks until run returns, so the monitor is not
    // destroyed under a running thread.
    exit(0);
    wait();
}

QList<UsbDevice *> UsbHotplug::enumerate(quint16 vendorId, quint16 productId)
{
    QList<UsbDevice *> devices;
    const QStringList paths = HidBackend::instance()->devicePaths();
    for (const QString &path : paths) {
        auto *device = new UsbDevice(path);
        // Each path is opened once by probe. A device that cannot be opened, or whose id misses a
        // nonzero filter, is deleted. A filter of 0 lets any id pass.
        if (device->probe() && matches(vendorId, device->vendorId()) && matches(productId, device->productId()))
            devices.append(device);
        else
            delete device;
    }
    return devices;
}

void UsbHotplug::run()
{
    // With no monitor the thread ends at once, and no signal is ever emitted.
    if (!m_monitor)
        return;
    // The notifier and its context object live on this thread, so takeEvents runs here and not on
    // the thread that created the object.
    QSocketNotifier notifier(m_monitor->descriptor(), QSocketNotifier::Read);
    connect(&notifier, &QSocketNotifier::activated, &notifier, [this] { takeEvents(); });
    // Events that came before the loop runs are waiting on the descriptor.
    takeEvents();
    exec();
}

void UsbHotplug::takeEvents()
{
    const QList<HidEvent> events = m_monitor->takeEvents();
    for (const HidEvent &event : events) {
        switch (event.kind) {
        case HidEvent::Added: {
            auto *device = new UsbDevice(event.path);
            if (!device->probe()) {
                m_logger->writeTrace("UsbHotplug, arrived device cannot be opened: %s", qUtf8Printable(event.path));
                delete device;
            } else if (!matches(m_vendorFilter, device->vendorId()) || !matches(m_productFilter, device->productId())) {
                delete device;
            } else {
                emit arrival(device);
            }
            break;
        }
        case HidEvent::Removed:
            // The removal signal names no device.
            emit removed();
            break;
        case HidEvent::NotHid:
            m_logger->writeWarning("# UsbHotplug, event for a path that is not a HID device: %s",
                                   qUtf8Printable(event.path));
            break;
        }
    }
}
