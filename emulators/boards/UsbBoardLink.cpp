/*
 * Presents the board as a simulated HID device. plug() builds a device folder under a hidden name,
 * holding an attributes file and a listening SOCK_SEQPACKET socket, and renames it into place.
 * unplug() renames it away to a unique name, closes every connection and the listener, then
 * removes it. Each accepted connection has its own read notifier; each packet of a report id byte
 * plus one frame becomes an engine request, and the replies go back as input reports on that
 * connection. m_listener is the plugged state (-1 means unplugged), and start, announce, drop and
 * the retry all test it first.
 */
#include "emulators/boards/UsbBoardLink.h"

#include "emulators/boards/BoardEngine.h"
#include "emulators/boards/BoardProtocol.h"
#include "platform/HidSimWire.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace BoardProtocol;

namespace {

// Every packet on the report socket starts with one report id byte in front of the frame.
constexpr int ReportIdSize = 1;
// A host never sends more; anything longer is read only to be refused.
constexpr int ReadLimit = 4096;

// A socket in `folder` bound (or connected) through a descriptor of the folder,
// so that the length of the folder's path does not matter.
int reportsSocket(const QString &folder, bool bind)
{
    const int dir = ::open(QFile::encodeName(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return -1;
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The socket is named through the folder's descriptor, not its full path; the name is cut to
    // fit sun_path with room left for a terminating NUL.
    const QByteArray via = HidSimWire::reportsSocketVia(dir);
    std::memcpy(address.sun_path, via.constData(), size_t(qMin<qsizetype>(via.size(), sizeof address.sun_path - 1)));
    // Only the listening socket is non-blocking, so onConnection's accept loop ends once no
    // connection is pending; the probe used by clearStaleDevice connects blocking.
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | (bind ? SOCK_NONBLOCK : 0), 0);
    const auto *addr = reinterpret_cast<const sockaddr *>(&address);
    const bool ok = fd >= 0
                    && (bind ? ::bind(fd, addr, sizeof address) == 0 && ::listen(fd, 16) == 0
                             : ::connect(fd, addr, sizeof address) == 0);
    ::close(dir);
    if (!ok && fd >= 0) {
        ::close(fd);
        fd = -1;
    }
    return fd;
}

QByteArray attributesText(const UsbBoardLink::Device &d)
{
    // Newlines are stripped from each value so a manufacturer or product string cannot add a line
    // of its own; ids are written as 0x and four hex digits, so vendor 0x4d8 reads 0x04d8.
    const auto line = [](const char *key, const QString &value) {
        QString text = value;
        return QByteArray(key) + '=' + text.remove(QLatin1Char('\n')).toUtf8() + '\n';
    };
    return line(HidSimWire::kVendor, QStringLiteral("0x%1").arg(d.vendorId, 4, 16, QLatin1Char('0')))
           + line(HidSimWire::kProduct, QStringLiteral("0x%1").arg(d.productId, 4, 16, QLatin1Char('0')))
           + line(HidSimWire::kVersion, QStringLiteral("0x%1").arg(d.version, 4, 16, QLatin1Char('0')))
           + line(HidSimWire::kManufacturer, d.manufacturer) + line(HidSimWire::kProductString, d.product);
}

} // namespace

UsbBoardLink::UsbBoardLink(BoardEngine *engine, const Device &device, int reconnectMs, QObject *parent)
    : BoardLink(engine, parent), m_device(device), m_reconnectMs(reconnectMs)
{
    // Made absolute so that devicePath and the hidden and gone names stay the same if the working
    // directory changes.
    m_device.folder = QDir(device.folder).absolutePath();
}

UsbBoardLink::~UsbBoardLink()
{
    // Marking stopped before unplugging keeps the retry callback from plugging the board in again.
    m_stopped = true;
    unplug();
}

QString UsbBoardLink::devicePath() const
{
    return m_device.folder + QLatin1Char('/') + m_device.name;
}

void UsbBoardLink::start()
{
    m_stopped = false;
    // The retry plugs only when not stopped and still unplugged, so a retry firing after
    // announce() already plugged the board does nothing.
    m_retry = newRetryTimer([this] {
        if (!m_stopped && m_listener < 0)
            plug();
    });
    plug();
}

void UsbBoardLink::stop()
{
    m_stopped = true;
    if (m_retry)
        m_retry->stop();
    unplug();
}

void UsbBoardLink::announce()
{
    if (!m_stopped && m_listener < 0)
        plug();
}

void UsbBoardLink::drop()
{
    if (m_listener < 0)
        return;
    unplug();
    // The timer is started only when it is not already running, so repeated drops do not push the
    // comeback further out.
    if (!m_stopped && m_reconnectMs >= 0 && m_retry && !m_retry->isActive())
        m_retry->start(m_reconnectMs);
}

// The device folder is made under a hidden name and renamed into place, so the
// host sees it arrive whole.
bool UsbBoardLink::plug()
{
    const QString path = devicePath();
    // An existing folder is only taken over when nothing answers on its socket; a live board there
    // makes the plug fail.
    if (QFileInfo::exists(path) && !clearStaleDevice(path)) {
        emit message(QStringLiteral("usb: %1 is plugged in by another board").arg(path));
        return false;
    }
    // For example folder /f, name board and process 1234 give /f/.board.1234.new, which is why
    // boardemu refuses device names starting with a dot.
    const QString hidden = QStringLiteral("%1/.%2.%3.new").arg(m_device.folder, m_device.name).arg(QCoreApplication::applicationPid());
    // A hidden folder left by an earlier failed plug of this process is removed first.
    QDir(hidden).removeRecursively();
    if (!QDir().mkpath(hidden)) {
        emit message(QStringLiteral("usb: cannot make %1").arg(hidden));
        return false;
    }
    if (m_device.attributes) {
        QSaveFile file(hidden + QLatin1Char('/') + QLatin1String(HidSimWire::kAttributesFile));
        // A failed attributes file is only reported; the device is still plugged in without it.
        if (!file.open(QIODevice::WriteOnly) || file.write(attributesText(m_device)) < 0 || !file.commit())
            emit message(QStringLiteral("usb: cannot write the attributes"));
    }
    // The socket is bound inside the hidden folder before the rename, so when the folder appears
    // its socket is already listening.
    m_listener = reportsSocket(hidden, true);
    // On either failure the listener and the hidden folder are cleaned up and the link stays
    // unplugged.
    if (m_listener < 0 || ::rename(QFile::encodeName(hidden).constData(), QFile::encodeName(path).constData()) != 0) {
        emit message(QStringLiteral("usb: cannot plug in %1: %2").arg(path, QString::fromLocal8Bit(strerror(errno))));
        if (m_listener >= 0)
            ::close(m_listener);
        m_listener = -1;
        QDir(hidden).removeRecursively();
        return false;
    }
    m_listenNotifier = new QSocketNotifier(m_listener, QSocketNotifier::Read, this);
    connect(m_listenNotifier, &QSocketNotifier::activated, this, &UsbBoardLink::onConnection);
    emit message(QStringLiteral("usb device %1 plugged in").arg(path));
    setUp(true);
    return true;
}

// A folder left by a board that is gone (its socket refuses) is taken over.
bool UsbBoardLink::clearStaleDevice(const QString &path)
{
    // A successful connect means a live board is listening; only a refused or missing socket lets
    // the folder be removed.
    const int probe = reportsSocket(path, false);
    if (probe >= 0) {
        ::close(probe);
        return false;
    }
    return QDir(path).removeRecursively();
}

void UsbBoardLink::unplug()
{
    if (m_listener < 0)
        return;
    const QString path = devicePath();
    // The unplug counter gives every unplug a fresh name, e.g. the second unplug by process 1234
    // renames to .board.1234.gone.2.
    const QString gone = QStringLiteral("%1/.%2.%3.gone.%4")
                             .arg(m_device.folder, m_device.name)
                             .arg(QCoreApplication::applicationPid())
                             .arg(++m_unplugs);
    ::rename(QFile::encodeName(path).constData(), QFile::encodeName(gone).constData());
    // The keys are copied because closeConnection removes entries from m_connections while the
    // loop runs.
    const QList<int> fds = m_connections.keys();
    for (int fd : fds)
        closeConnection(fd);
    delete m_listenNotifier;
    m_listenNotifier = nullptr;
    ::close(m_listener);
    m_listener = -1;
    QDir(gone).removeRecursively();
    emit message(QStringLiteral("usb device %1 unplugged").arg(path));
    setUp(false);
}

void UsbBoardLink::onConnection()
{
    for (;;) {
        // Accepts until accept4 fails, typically with EAGAIN on the non-blocking listener, so one
        // activation takes every pending connection; accepted sockets are non-blocking too.
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        auto *notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this, fd] { onReport(fd); });
        m_connections.insert(fd, notifier);
    }
}

// Called from the connection's own notifier too: it goes later.
void UsbBoardLink::closeConnection(int fd)
{
    // Disabled at once so the notifier cannot fire again for a descriptor that is about to be
    // closed and possibly reused.
    if (QSocketNotifier *notifier = m_connections.take(fd)) {
        notifier->setEnabled(false);
        notifier->deleteLater();
    }
    ::close(fd);
}

void UsbBoardLink::onReport(int fd)
{
    // One recv returns one packet; with a 4096-byte buffer an oversized packet still reads as too
    // long and is refused below.
    QByteArray report(ReadLimit, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::recv(fd, report.data(), size_t(report.size()), MSG_DONTWAIT);
        if (n < 0) {
            // EAGAIN means every queued packet has been read; any other error except EINTR ends
            // the connection.
            if (errno != EAGAIN && errno != EINTR)
                closeConnection(fd);
            return;
        }
        if (n == 0) {   // the host closed its handle
            closeConnection(fd);
            return;
        }
        // Only a packet of exactly one id byte plus one frame is a request; the message counts
        // bytes without the id, so a 10-byte packet is reported as 9.
        if (n != ReportIdSize + FrameSize) {
            emit message(QStringLiteral("usb: output report of %1 bytes ignored").arg(n - ReportIdSize));
            continue;
        }
        const QByteArray frame = report.mid(ReportIdSize, FrameSize);
        const QByteArray header = frame.left(HeaderSize);
        QByteArray payload;
        // Only write requests carry a payload, taken from the header's length byte read as
        // unsigned and capped at MaxPayload.
        if (m_engine->isWriteRequest(header))
            payload = frame.mid(HeaderSize, qMin(int(quint8(header[HdrLength])), MaxPayload));
        // The loop also stops when replying closed this connection, since sendReport removes it
        // from m_connections on failure.
        if (!deliver(m_engine->handle(header, payload), [this, fd](const BoardReply &r) { sendReport(fd, r.bytes, r.copies); })
            || !m_connections.contains(fd))
            return;
    }
}

// One input report: the report id 0 and the reply padded to the report size;
// a reply longer than a frame (a trailing-bytes fault) goes out whole.
void UsbBoardLink::sendReport(int fd, const QByteArray &reply, int copies)
{
    QByteArray body = reply;
    // With a report size other than the frame size every reply is padded or cut to exactly that
    // size, e.g. 8 keeps only the first 8 bytes.
    if (m_device.reportSize != FrameSize)
        body.resize(m_device.reportSize, '\0');
    else if (body.size() < FrameSize)
        body.resize(FrameSize, '\0');
    const QByteArray report = QByteArray(ReportIdSize, '\0') + body;
    pollfd p {fd, POLLOUT, 0};
    // Waits up to 500 ms for room to send; a timeout or a failed send closes the connection.
    if (::poll(&p, 1, 500) <= 0 || !sendCopies(fd, report, copies))
        closeConnection(fd);
}
