#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

// The HID devices of the machine, behind one narrow interface with two forms:
// hidraw through hidapi with arrivals and removals from udev, and a simulated
// one (VE_TEST_HID_SIM_DIR) whose devices are folders made by the board
// emulator (platform/HidSimWire.h).

struct HidAttributes
{
    quint16 vendorId = 0;
    quint16 productId = 0;
    quint16 version = 0;
    QString manufacturer;
    QString product;
};

// One open device. Used by one thread at a time; destruction closes it.
class HidHandle
{
public:
    virtual ~HidHandle() = default;

    // The ids and strings of the device; false when they cannot be read.
    virtual bool attributes(HidAttributes *out) = 0;
    static constexpr int Failed = -1;
    static constexpr int TimedOut = -2;

    // One input report into `buffer`, report id first. Returns the report's
    // whole length with its id byte, which can exceed `size` (then only `size`
    // bytes are stored); TimedOut when none came within `timeoutMs`; Failed
    // when the device failed or is gone.
    virtual int readReport(unsigned char *buffer, int size, int timeoutMs) = 0;
    // One output report, report id first, within `timeoutMs`. Returns the bytes
    // written, TimedOut when the device took nothing in that time, Failed when
    // it failed or is gone.
    virtual int writeReport(const unsigned char *buffer, int size, int timeoutMs) = 0;
};

struct HidEvent
{
    enum Kind { Added, Removed, NotHid };
    Kind kind = NotHid;
    QString path;
};

// Arrivals and removals, read when the descriptor is readable. Lives on the
// thread that made it.
class HidMonitor
{
public:
    virtual ~HidMonitor() = default;
    virtual int descriptor() const = 0;
    // The events waiting; never blocks.
    virtual QList<HidEvent> takeEvents() = 0;
};

class HidBackend
{
public:
    virtual ~HidBackend() = default;

    // The backend of this process, chosen on first use: the simulated one when
    // VE_TEST_HID_SIM_DIR is set, else hidraw. Never freed.
    static HidBackend *instance();
    static std::unique_ptr<HidBackend> createHidraw();
    static std::unique_ptr<HidBackend> createSimulated(const QString &folder);

    virtual QString name() const = 0;
    // The paths of the HID devices present, in a stable order.
    virtual QStringList devicePaths() = 0;
    // Opens a device for reading and writing (shared); null when that fails.
    virtual std::unique_ptr<HidHandle> open(const QString &path) = 0;
    // A watcher of arrivals and removals; null when hot-plug is unavailable.
    virtual std::unique_ptr<HidMonitor> monitor() = 0;
};
