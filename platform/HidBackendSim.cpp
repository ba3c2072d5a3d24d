// The simulated HID devices of platform/HidSimWire.h.
#include "platform/HidBackend.h"
#include "platform/HidSimWire.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace {

// Owns one file descriptor and closes it on reset or destruction. release() hands it over and
// leaves -1, and copying is deleted so no descriptor is closed twice.
class Descriptor
{
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }
    void reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

bool isReportsSocket(const QString &devicePath)
{
    struct stat info {};
    // stat follows links; the test is true only when the folder's reports entry exists and is a
    // socket.
    const QByteArray socket = QFile::encodeName(devicePath + QLatin1Char('/') + QLatin1String(HidSimWire::kReportsSocket));
    return ::stat(socket.constData(), &info) == 0 && S_ISSOCK(info.st_mode);
}

int connectReports(const QString &devicePath)
{
    // The folder is opened as an O_PATH descriptor, and HidSimWire::reportsSocketVia builds the
    // socket address from it; the descriptor closes on return, after connect.
    const Descriptor folder(::open(QFile::encodeName(devicePath).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0)
        return -1;
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray via = HidSimWire::reportsSocketVia(folder.get());
    // The zeroed address needs one spare byte for the terminating NUL, so a path of exactly
    // sun_path's size is refused.
    if (via.size() >= int(sizeof address.sun_path))
        return -1;
    std::memcpy(address.sun_path, via.constData(), size_t(via.size()));
    // A sequenced-packet socket keeps report boundaries, so each recv returns one whole report.
    Descriptor socket(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (socket.get() < 0)
        return -1;
    if (::connect(socket.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
        return -1;
    return socket.release();
}

bool parseNumber(const QString &text, quint16 *out)
{
    bool ok = false;
    // Base 0 accepts "0x04D8" as well as decimal (and a leading 0 as octal); anything above 0xFFFF
    // is refused and out is left unchanged.
    const uint value = text.trimmed().toUInt(&ok, 0);
    if (!ok || value > 0xFFFF)
        return false;
    *out = quint16(value);
    return true;
}

class SimHandle : public HidHandle
{
public:
    SimHandle(const QString &path, int socket) : m_path(path), m_socket(socket) {}

    bool attributes(HidAttributes *out) override
    {
        QFile file(m_path + QLatin1Char('/') + QLatin1String(HidSimWire::kAttributesFile));
        if (!file.open(QIODevice::ReadOnly))
            return false;
        // Only the first kAttributesMaxBytes bytes are read, one key=value per line; a line with
        // no '=' or an empty key before it is skipped.
        const QStringList lines = QString::fromUtf8(file.read(HidSimWire::kAttributesMaxBytes)).split(QLatin1Char('\n'));
        HidAttributes read;
        bool vendor = false, product = false;
        for (const QString &line : lines) {
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (eq <= 0)
                continue;
            const QString key = line.left(eq).trimmed();
            const QString value = line.mid(eq + 1);
            if (key == QLatin1String(HidSimWire::kVendor))
                vendor = parseNumber(value, &read.vendorId);
            else if (key == QLatin1String(HidSimWire::kProduct))
                product = parseNumber(value, &read.productId);
            else if (key == QLatin1String(HidSimWire::kVersion))
                parseNumber(value, &read.version);
            else if (key == QLatin1String(HidSimWire::kManufacturer))
                read.manufacturer = value;
            else if (key == QLatin1String(HidSimWire::kProductString))
                read.product = value;
        }
        // Vendor and product are required, and out is written only when both parsed. A bad version
        // leaves 0, and the strings keep their untrimmed values.
        if (!vendor || !product)
            return false;
        *out = read;
        return true;
    }

    int readReport(unsigned char *buffer, int size, int timeoutMs) override
    {
        pollfd p {m_socket.get(), POLLIN, 0};
        const int ready = ::poll(&p, 1, timeoutMs);
        // An interrupted poll counts as a timeout, so the caller simply reads again.
        if (ready == 0 || (ready < 0 && errno == EINTR))
            return TimedOut;
        if (ready < 0)
            return Failed;
        // MSG_TRUNC makes recv return the report's full length even when the buffer is smaller.
        // Example: a 65-byte report into 64 bytes returns 65 with 64 stored.
        const ssize_t n = ::recv(m_socket.get(), buffer, size_t(size), MSG_TRUNC | MSG_DONTWAIT);
        if (n < 0)
            return (errno == EAGAIN || errno == EINTR) ? TimedOut : Failed;
        // A message of no bytes is what a closed far end reads as.
        if (n == 0 && (p.revents & (POLLHUP | POLLRDHUP | POLLERR)))
            return Failed;
        return int(n);
    }

    int writeReport(const unsigned char *buffer, int size, int timeoutMs) override
    {
        pollfd p {m_socket.get(), POLLOUT, 0};
        const int ready = ::poll(&p, 1, timeoutMs);
        if (ready == 0 || (ready < 0 && errno == EINTR))
            return TimedOut;
        // A hung-up or failing socket fails before anything is sent.
        if (ready < 0 || (p.revents & (POLLHUP | POLLERR)))
            return Failed;
        const ssize_t n = ::send(m_socket.get(), buffer, size_t(size), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0)
            return (errno == EAGAIN || errno == EINTR) ? TimedOut : Failed;
        return int(n);
    }

private:
    QString m_path;
    Descriptor m_socket;
};

// Arrivals and removals from inotify on the folder. A name appearing that is
// not a device folder, or one leaving that never was a device, is reported as
// not HID.
class SimMonitor : public HidMonitor
{
public:
    // m_devices holds only the last name part of each folder present when the watch began.
    SimMonitor(const QString &folder, int fd, const QStringList &present) : m_folder(folder), m_fd(fd)
    {
        for (const QString &path : present)
            m_devices.insert(QFileInfo(path).fileName());
    }

    int descriptor() const override { return m_fd.get(); }

    QList<HidEvent> takeEvents() override
    {
        QList<HidEvent> events;
        // The aligned buffer is read until the non-blocking descriptor has nothing left, which
        // read() reports as -1.
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(m_fd.get(), buffer, sizeof buffer);
            if (n <= 0)
                break;
            // Each record is a header followed by len name bytes. A record running past the data
            // read ends the walk, and records without a name are skipped.
            for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                at += ssize_t(sizeof(inotify_event)) + event->len;
                if (at > n || event->len == 0)
                    continue;
                // inotify pads the name with NULs up to len, so qstrnlen cuts them off.
                const QString name = QFile::decodeName(QByteArray(event->name, int(qstrnlen(event->name, event->len))));
                take(event->mask, name, &events);
            }
        }
        return events;
    }

private:
    void take(quint32 mask, const QString &name, QList<HidEvent> *events)
    {
        // Names starting with a dot produce no event at all.
        if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
            return;
        HidEvent event;
        event.path = m_folder + QLatin1Char('/') + name;
        if (mask & (IN_CREATE | IN_MOVED_TO)) {
            // A folder already gone again was a device plugged in and out at once.
            const bool device = (mask & IN_ISDIR) && (!QFileInfo::exists(event.path) || isReportsSocket(event.path));
            event.kind = device ? HidEvent::Added : HidEvent::NotHid;
            if (device)
                m_devices.insert(name);
        } else if (mask & (IN_DELETE | IN_MOVED_FROM)) {
            // Only a remembered name is reported Removed, and removing it means a second removal
            // of the same name is NotHid.
            event.kind = m_devices.remove(name) ? HidEvent::Removed : HidEvent::NotHid;
        } else {
            return;
        }
        events->append(event);
    }

    QString m_folder;
    Descriptor m_fd;
    QSet<QString> m_devices;
};

class SimBackend : public HidBackend
{
public:
    // The folder is made absolute, so device paths do not depend on the current folder.
    explicit SimBackend(const QString &folder) : m_folder(QDir(folder).absolutePath()) {}

    QString name() const override { return QStringLiteral("simulated HID in %1").arg(m_folder); }

    QStringList devicePaths() override
    {
        QStringList paths;
        // Every subfolder is listed in name order, whether or not it has a reports socket yet.
        const QStringList names = QDir(m_folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString &name : names)
            paths.append(m_folder + QLatin1Char('/') + name);
        return paths;
    }

    std::unique_ptr<HidHandle> open(const QString &path) override
    {
        // A folder without a reachable reports socket cannot be opened and yields null.
        const int socket = connectReports(path);
        if (socket < 0)
            return nullptr;
        return std::make_unique<SimHandle>(path, socket);
    }

    std::unique_ptr<HidMonitor> monitor() override
    {
        // Creating the folder first lets the watch be set even before the emulator has made it.
        QDir().mkpath(m_folder);
        Descriptor fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
        if (fd.get() < 0)
            return nullptr;
        const quint32 mask = IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM;
        // On failure the Descriptor closes the inotify descriptor.
        if (::inotify_add_watch(fd.get(), QFile::encodeName(m_folder).constData(), mask) < 0)
            return nullptr;
        // Listed after the watch is set, so that no device slips between the two.
        const QStringList present = devicePaths();
        return std::make_unique<SimMonitor>(m_folder, fd.release(), present);
    }

private:
    QString m_folder;
};

} // namespace

std::unique_ptr<HidBackend> HidBackend::createSimulated(const QString &folder)
{
    return std::make_unique<SimBackend>(folder);
}
