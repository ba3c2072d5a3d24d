#include "service/devices/UsbDevice.h"

#include "common/Logger.h"
#include "platform/HidBackend.h"

#include <cstring>

namespace {
// Waits are cut into slices so that a stop request is seen between them.
constexpr int SliceMsecs = 50;
constexpr int ReportSize = UsbDevice::ReportLength + 1;
// The Windows string buffers hold 260 bytes of UTF-16 with their terminator.
constexpr int MaxStringChars = 129;
// At most one line per device for the reports it sends malformed.
constexpr qint64 DropLineMsecs = 10000;
// Repeats a transfer in slices while it times out; a stop request ends the
// wait as a failure.
template <typename Transfer>
int sliced(const std::atomic<quint8> *stop, Transfer &&transfer)
{
    int n = HidHandle::TimedOut;
    while (n == HidHandle::TimedOut) {
        if (stop && stop->load() != 0)
            return HidHandle::Failed;
        n = transfer();
    }
    return n;
}

} // namespace

UsbDevice::UsbDevice(const QString &path) : m_path(path) {}

UsbDevice::~UsbDevice()
{
    close();
}

bool UsbDevice::probe()
{
    if (!open())
        return false;
    HidAttributes attributes;
    if (m_handle->attributes(&attributes)) {
        m_vendorId = attributes.vendorId;
        m_productId = attributes.productId;
        m_versionNumber = attributes.version;
        m_manufacturer = attributes.manufacturer.left(MaxStringChars);
        m_product = attributes.product.left(MaxStringChars);
    }
    close();
    return true;
}

// A path too long for the device path buffer is refused like one that does not open.
bool UsbDevice::open()
{
    close();
    if (m_path.isEmpty() || m_path.size() > MaxPathLength)
        return false;
    m_handle = HidBackend::instance()->open(m_path);
    return m_handle != nullptr;
}

void UsbDevice::close()
{
    m_handle.reset();
}

qint64 UsbDevice::read(char *destination, qint64 length)
{
    if (!m_handle)
        return 0;
    unsigned char received[ReportSize];
    return taken(sliced(m_stop, [&] { return m_handle->readReport(received, ReportSize, SliceMsecs); }), received,
                 destination, length);
}

qint64 UsbDevice::readNow(char *destination, qint64 length)
{
    if (!m_handle)
        return 0;
    unsigned char received[ReportSize];
    const int n = m_handle->readReport(received, ReportSize, 0);
    if (n == HidHandle::TimedOut)
        return 0;
    const qint64 got = taken(n, received, destination, length);
    // A report of another size is dropped; those queued after it still count.
    return got < 0 && n >= 0 ? -2 : got;
}

qint64 UsbDevice::taken(int n, const unsigned char *received, char *destination, qint64 length)
{
    if (n < 0)
        return -1;
    m_lastRead = quint32(n);
    if (n != ReportSize) {
        reportDropped(n);
        return -1;
    }
    std::memcpy(m_report, received, ReportSize);
    if (destination && length > 0)
        std::memcpy(destination, m_report + 1, size_t(qMin<qint64>(length, ReportLength)));
    return n - 1;
}

qint64 UsbDevice::write(const char *source, qint64 length)
{
    if (!m_handle)
        return 0;
    if (source && length > 0)
        std::memcpy(m_report + 1, source, size_t(qMin<qint64>(length, ReportLength)));
    const int n = sliced(m_stop, [&] { return m_handle->writeReport(m_report, ReportSize, SliceMsecs); });
    if (n < 0)
        return -1;
    m_lastWrite = quint32(n);
    return n - 1;
}

void UsbDevice::reportDropped(int length)
{
    if (m_lastDropLine.isValid() && m_lastDropLine.elapsed() < DropLineMsecs)
        return;
    m_lastDropLine.start();
    Logger::instance()->writeWarning("# UsbDevice, input report of %d bytes dropped, device: %s", qMax(0, length - 1),
                                     qUtf8Printable(m_path));
}
