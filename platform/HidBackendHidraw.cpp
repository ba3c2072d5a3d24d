// The machine's HID devices: hidraw through hidapi, arrivals and removals from
// the udev monitor.
#include "platform/HidBackend.h"

#include <QFile>
#include <QSet>

#include <hidapi/hidapi.h>
#include <libudev.h>

#include <cwchar>

namespace {

// hidapi's strings end with a NUL; none is read past a bound all the same.
QString boundedText(const wchar_t *text)
{
    // Text past 255 characters is dropped, and a null pointer gives an empty string.
    constexpr size_t MaxChars = 255;
    if (!text)
        return QString();
    return QString::fromWCharArray(text, qsizetype(wcsnlen(text, MaxChars)));
}

class HidrawHandle : public HidHandle
{
public:
    // Takes ownership of the opened device; the destructor closes it with hid_close.
    explicit HidrawHandle(hid_device *device) : m_device(device) {}
    ~HidrawHandle() override { hid_close(m_device); }

    bool attributes(HidAttributes *out) override
    {
        // The info belongs to the device and is not freed here; without it the call fails and
        // leaves out untouched.
        const hid_device_info *info = hid_get_device_info(m_device);
        if (!info)
            return false;
        out->vendorId = info->vendor_id;
        out->productId = info->product_id;
        out->version = info->release_number;
        out->manufacturer = boundedText(info->manufacturer_string);
        out->product = boundedText(info->product_string);
        return true;
    }

    // The boards send unnumbered reports: hidraw gives them without the id
    // byte, which is put back as 0.
    int readReport(unsigned char *buffer, int size, int timeoutMs) override
    {
        if (size < 1)
            return Failed;
        // The report lands after the slot kept for the id byte. Example: size 65 takes at most 64
        // bytes, so n + 1 never exceeds size. hidapi returns 0 on timeout.
        const int n = hid_read_timeout(m_device, buffer + 1, size_t(size - 1), timeoutMs);
        if (n < 0)
            return Failed;
        if (n == 0)
            return TimedOut;
        buffer[0] = 0;
        return n + 1;
    }

    // The timeout argument is not used; the call returns hid_write's count or Failed.
    int writeReport(const unsigned char *buffer, int size, int) override
    {
        const int n = hid_write(m_device, buffer, size_t(size));
        return n < 0 ? Failed : n;
    }

private:
    hid_device *m_device;
};

class UdevMonitor : public HidMonitor
{
public:
    UdevMonitor(udev *context, udev_monitor *monitor) : m_udev(context), m_monitor(monitor) {}
    ~UdevMonitor() override
    {
        udev_monitor_unref(m_monitor);
        udev_unref(m_udev);
    }

    int descriptor() const override { return udev_monitor_get_fd(m_monitor); }

    QList<HidEvent> takeEvents() override
    {
        QList<HidEvent> events;
        // Drains every device libudev has queued and releases each one after it is turned into an
        // event.
        while (udev_device *device = udev_monitor_receive_device(m_monitor)) {
            take(device, &events);
            udev_device_unref(device);
        }
        return events;
    }

private:
    static void take(udev_device *device, QList<HidEvent> *events)
    {
        const char *action = udev_device_get_action(device);
        const char *subsystem = udev_device_get_subsystem(device);
        const char *node = udev_device_get_devnode(device);
        HidEvent event;
        // Anything that is not a hidraw node is reported as NotHid, with its node, its syspath or
        // an empty path.
        if (!subsystem || qstrcmp(subsystem, "hidraw") != 0 || !node) {
            const char *sys = udev_device_get_syspath(device);
            event.path = QFile::decodeName(node ? node : (sys ? sys : ""));
            events->append(event);
            return;
        }
        event.path = QFile::decodeName(node);
        // qstrcmp accepts a null action, which then matches neither name and is dropped below.
        if (qstrcmp(action, "add") == 0)
            event.kind = HidEvent::Added;
        else if (qstrcmp(action, "remove") == 0)
            event.kind = HidEvent::Removed;
        else
            return;   // change, bind and the like: the device stays what it was
        events->append(event);
    }

    udev *m_udev;
    udev_monitor *m_monitor;
};

class HidrawBackend : public HidBackend
{
public:
    // hid_init's outcome is kept; after a failure devicePaths() is always empty and open() always
    // null.
    HidrawBackend() : m_ready(hid_init() == 0) {}

    QString name() const override { return QStringLiteral("hidraw"); }

    QStringList devicePaths() override
    {
        QStringList paths;
        if (!m_ready)
            return paths;
        // Zero vendor and product ids list every device; a null list just skips the loop.
        hid_device_info *list = hid_enumerate(0, 0);
        QSet<QString> seen;
        // A device with several usages is listed once per usage, under one path.
        for (const hid_device_info *info = list; info; info = info->next) {
            const QString path = QFile::decodeName(info->path);
            if (!seen.contains(path)) {
                seen.insert(path);
                paths.append(path);
            }
        }
        hid_free_enumeration(list);
        return paths;
    }

    std::unique_ptr<HidHandle> open(const QString &path) override
    {
        if (!m_ready)
            return nullptr;
        // The path goes back to the local 8-bit encoding, the reverse of the decodeName used when
        // listing.
        hid_device *device = hid_open_path(QFile::encodeName(path).constData());
        if (!device)
            return nullptr;
        return std::make_unique<HidrawHandle>(device);
    }

    std::unique_ptr<HidMonitor> monitor() override
    {
        udev *context = udev_new();
        if (!context)
            return nullptr;
        // The "udev" source gives events after udev has handled them; the filter passes only the
        // hidraw subsystem.
        udev_monitor *monitor = udev_monitor_new_from_netlink(context, "udev");
        if (!monitor || udev_monitor_filter_add_match_subsystem_devtype(monitor, "hidraw", nullptr) < 0
            || udev_monitor_enable_receiving(monitor) < 0) {
            // On any failure both references are dropped here; on success UdevMonitor owns and
            // releases them.
            if (monitor)
                udev_monitor_unref(monitor);
            udev_unref(context);
            return nullptr;
        }
        return std::make_unique<UdevMonitor>(context, monitor);
    }

private:
    bool m_ready;
};

} // namespace

std::unique_ptr<HidBackend> HidBackend::createHidraw()
{
    return std::make_unique<HidrawBackend>();
}
