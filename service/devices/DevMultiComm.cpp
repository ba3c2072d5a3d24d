#include "service/devices/DevMultiComm.h"

#include "service/devices/DevClock.h"
#include "service/devices/DevNetPorts.h"

#include <cstring>
#include <iterator>

namespace {
constexpr char SerialAck = 0x06;
constexpr int H = BoardFrameHeader::Size;
constexpr int MaxOwed = 8;
// A reply later than this after its exchange gave up is no longer waited for.
constexpr qint64 OwedMsecs = 3000;
} // namespace

DevMultiComm::DevMultiComm(QObject *parent) : QObject(parent)
{
    std::memset(m_buffer, 0, sizeof m_buffer);
}

DevMultiComm::~DevMultiComm() = default;

void DevMultiComm::setOwnedPort(Kind kind, std::unique_ptr<DevPort> port)
{
    setPort(kind, port.get());
    m_ownedPort = std::move(port);
}

void DevMultiComm::setNetTcpSocket(NetTcpSocket *socket)
{
    setOwnedPort(KindTcp, socket ? std::make_unique<DevTcpPort>(socket) : nullptr);
}

void DevMultiComm::setNetUdpSocket(NetUdpSocket *socket)
{
    setOwnedPort(KindUdp, socket ? std::make_unique<DevUdpPort>(socket) : nullptr);
}

void DevMultiComm::setSerialDevice(DevPort *device)
{
    setPort(KindSerial, device);
}

void DevMultiComm::setUsbDevice(DevPort *device)
{
    setPort(KindUsb, device);
}

void DevMultiComm::setPort(Kind kind, DevPort *port)
{
    m_ownedPort.reset();
    m_port = port;
    m_kind = port ? kind : KindNone;
}

quint8 DevMultiComm::linkKind() const
{
    switch (m_kind) {
    case KindTcp: return 6;
    case KindUdp: return 5;
    case KindSerial: return 3;
    case KindUsb: return 2;
    default: return 0;
    }
}

void DevMultiComm::buildHeader(quint8 command, quint16 length, bool write)
{
    m_header.clear();
    if (routeAddress != 0) {
        m_header.command = write ? 4 : 3;
        m_header.inner = command;
        m_header.address = routeAddress;
    } else {
        m_header.command = command;
    }
    m_header.length = quint8(length & 0xFF);
}

void DevMultiComm::count(qint64 n)
{
    if (m_byteCounter)
        *m_byteCounter += int(n);
}

qint64 DevMultiComm::send(const char *source, qint64 length)
{
    return m_port ? m_port->write(source, length) : -1;
}

qint64 DevMultiComm::receive(char *destination, qint64 length)
{
    return m_port ? m_port->read(destination, length) : -1;
}

bool DevMultiComm::fail(Failure why)
{
    m_failure = why;
    return false;
}

bool DevMultiComm::replyAccepted(quint16 length)
{
    if (m_header.status == 0)
        return fail(FailRefused);
    if (m_header.length != length)
        return fail(FailLength);
    // A master answers for the slave it was asked about: a reply naming another
    // one belongs to no request of ours (a master that leaves the byte 0 is
    // taken at its word).
    if (routeAddress != 0 && m_header.address != 0 && m_header.address != routeAddress)
        return fail(FailAddress);
    return true;
}

bool DevMultiComm::settle(bool ok)
{
    // A failure the exchange did not name had no (whole) reply.
    if (!ok && m_failure == FailNone)
        m_failure = FailNoReply;
    return ok;
}

bool DevMultiComm::read(quint8 command, char *destination, quint16 length)
{
    if (length > largestReadLength)
        largestReadLength = length;
    buildHeader(command, length, false);
    m_failure = FailNone;
    return settle((length == 0 || destination) && readBy(destination, length));
}

bool DevMultiComm::readBy(char *destination, quint16 length)
{
    if (!takeEarlyReplies())
        return false;
    if (takeLate(destination, length))
        return true;
    switch (m_kind) {
    case KindTcp:
    case KindSerial:
        return readStream(destination, length);
    case KindUdp:
        return readFrame(destination, length, false);
    case KindUsb:
        return readFrame(destination, length, true);
    default:
        return false;
    }
}

bool DevMultiComm::write(quint8 command, const void *source, quint16 length)
{
    if (length > largestWriteLength)
        largestWriteLength = length;
    buildHeader(command, length, true);
    m_failure = FailNone;
    return settle((length == 0 || source) && writeBy(source, length));
}

bool DevMultiComm::writeBy(const void *source, quint16 length)
{
    if (!takeEarlyReplies())
        return false;
    switch (m_kind) {
    case KindTcp:
        return writeStream(source, length);
    case KindSerial:
        return writeSerial(source, length);
    case KindUdp:
        return writeFrame(source, length, false);
    case KindUsb:
        return writeFrame(source, length, true);
    default:
        return false;
    }
}

QByteArray DevMultiComm::keyOf(const BoardFrameHeader &request)
{
    char bytes[H];
    request.toBytes(bytes);
    return QByteArray(bytes, H);
}

bool DevMultiComm::answers(const BoardFrameHeader &reply, const BoardFrameHeader &request)
{
    return reply.command == request.command && reply.inner == request.inner && reply.address == request.address;
}

int DevMultiComm::takeDroppedReplies()
{
    const int dropped = m_dropped;
    m_dropped = 0;
    return dropped;
}

bool DevMultiComm::owesReply()
{
    forgetOld();
    return !m_owed.isEmpty();
}

void DevMultiComm::owe(const BoardFrameHeader &request, bool write)
{
    if (m_owed.size() == MaxOwed)
        m_owed.removeFirst();
    m_owed.append({request, write, DevClock::now()});
}

void DevMultiComm::forgetOld()
{
    const qint64 now = DevClock::now();
    while (!m_owed.isEmpty() && now - m_owed.first().at > OwedMsecs)
        m_owed.removeFirst();
    for (auto late = m_late.begin(); late != m_late.end();) {
        while (!late->isEmpty() && now - late->first().at > OwedMsecs)
            late->removeFirst();
        late = late->isEmpty() ? m_late.erase(late) : std::next(late);
    }
}

bool DevMultiComm::echoesNothing(const BoardFrameHeader &reply)
{
    return reply.command == 0 && reply.inner == 0 && reply.address == 0;
}

int DevMultiComm::owedIndex(const BoardFrameHeader &reply, bool unechoed) const
{
    for (int i = 0; i < m_owed.size(); ++i) {
        if (answers(reply, m_owed[i].request))
            return i;
    }
    return unechoed && echoesNothing(reply) && !m_owed.isEmpty() ? 0 : -1;
}

int DevMultiComm::claimOf(const BoardFrameHeader &reply, const BoardFrameHeader &request) const
{
    // A reply that repeats nothing, or names another slave for the same
    // command, is the request's own, and the caller judges it.
    if (answers(reply, request) || echoesNothing(reply)
        || (reply.command == request.command && reply.inner == request.inner))
        return ClaimOurs;
    return owedIndex(reply, false);
}

void DevMultiComm::settle(int owedAt, const BoardFrameHeader &reply, const QByteArray &payload)
{
    if (owedAt < 0) {
        ++m_dropped;
        return;
    }
    const Owed owed = m_owed.takeAt(owedAt);
    if (owed.write || reply.status == 0 || reply.length != owed.request.length || payload.size() != reply.length)
        return;
    QList<Late> &kept = m_late[keyOf(owed.request)];
    if (kept.size() < MaxOwed)
        kept.append({payload, DevClock::now()});
}

bool DevMultiComm::takeLate(char *destination, quint16 length)
{
    const auto late = m_late.find(keyOf(m_header));
    if (late == m_late.end() || late->first().payload.size() != length)
        return false;
    if (length > 0)
        std::memcpy(destination, late->first().payload.constData(), length);
    late->removeFirst();
    if (late->isEmpty())
        m_late.erase(late);
    m_header.status = 1;
    return true;
}

bool DevMultiComm::takeEarlyReplies()
{
    forgetOld();
    switch (m_kind) {
    case KindTcp:
    case KindSerial: {
        int early = EarlyTaken;
        while (early == EarlyTaken)
            early = takeEarlyStreamReply();
        return early == EarlyNone;
    }
    case KindUdp:
    case KindUsb:
        while (takeEarlyUnit()) {
        }
        return true;
    default:
        return true;
    }
}

int DevMultiComm::takeEarlyStreamReply()
{
    char bytes[H];
    const qint64 early = m_port->readNow(bytes, H);
    if (early <= 0)
        return EarlyNone;
    // A board may send a reply in pieces: once its first byte is here, the
    // rest is read with the port's wait, as a reply inside an exchange is.
    if (early < H && receive(bytes + early, H - early) != H - early)
        return EarlyBroken;
    const BoardFrameHeader reply = BoardFrameHeader::fromBytes(bytes);
    // As after a request: the bytes its length byte announces follow an accepted reply.
    QByteArray payload(reply.status != 0 ? reply.length : 0, '\0');
    count(H + payload.size());
    // A reply was sent whole: bytes that are not one mean the stream lost step.
    if (!payload.isEmpty() && receive(payload.data(), payload.size()) != payload.size())
        return EarlyBroken;
    settle(owedIndex(reply, true), reply, payload);
    return EarlyTaken;
}

bool DevMultiComm::takeEarlyUnit()
{
    char unit[FrameSize];
    const qint64 got = m_port->readNow(unit, FrameSize);
    if (got == 0 || got == -1)
        return false;
    if (got < H)
        return true;    // one the port dropped, or too short to answer anything
    count(got);
    const BoardFrameHeader reply = BoardFrameHeader::fromBytes(unit);
    // A report is padded to its size; a datagram is its reply whole.
    const qint64 size = m_kind == KindUsb ? qMin<qint64>(reply.length, MaxFramePayload) : got - H;
    settle(owedIndex(reply, true), reply, QByteArray(unit + H, int(size)));
    return true;
}

bool DevMultiComm::takeStreamReply(int claim)
{
    QByteArray payload(m_header.status != 0 ? m_header.length : 0, '\0');
    count(payload.size());
    if (!payload.isEmpty() && receive(payload.data(), payload.size()) != payload.size())
        return false;
    settle(claim, m_header, payload);
    return true;
}

bool DevMultiComm::receiveStreamHeader(bool write)
{
    const BoardFrameHeader request = m_header;
    for (;;) {
        char bytes[H];
        count(H);
        const qint64 got = receive(bytes, H);
        // Nothing within the wait (serial: 0, TCP: -2); -1 is a lost port.
        if (got == 0 || got == -2)
            owe(request, write);
        if (got != H)
            return false;
        m_header = BoardFrameHeader::fromBytes(bytes);
        // Replies of other requests may come first: late ones, and copies.
        const int claim = claimOf(m_header, request);
        if (claim == ClaimOurs)
            return true;
        if (!takeStreamReply(claim))
            return false;
        m_header = request;
    }
}

qint64 DevMultiComm::receiveDatagram(bool write)
{
    const BoardFrameHeader request = m_header;
    for (;;) {
        const qint64 received = receive(m_buffer, FrameSize);
        if (received == -1)
            owe(request, write);
        if (received < H)
            return received;
        const BoardFrameHeader reply = BoardFrameHeader::fromBytes(m_buffer);
        const int claim = claimOf(reply, request);
        if (claim == ClaimOurs)
            return received;
        count(received);
        // A datagram is whole: one that is not a good reply is only dropped.
        settle(claim, reply, QByteArray(m_buffer + H, int(received - H)));
    }
}

bool DevMultiComm::readStream(char *destination, quint16 length)
{
    // The length byte is all a reply can promise: a longer ask could never match.
    if (length > MaxStreamPayload)
        return false;
    char bytes[H];
    m_header.toBytes(bytes);
    count(H);
    if (send(bytes, H) != H)
        return false;
    if (!receiveStreamHeader(false))
        return false;
    // An accepted reply is followed by as many bytes as its length byte says:
    // they are taken whatever was asked, so the next exchange starts in step.
    const quint16 follows = m_header.status != 0 ? m_header.length : 0;
    char payload[MaxStreamPayload];
    count(follows);
    if (follows > 0 && receive(payload, follows) != follows)
        return false;
    if (!replyAccepted(length))
        return false;
    if (length > 0)
        std::memcpy(destination, payload, length);
    return true;
}

// One 64-byte report out and one back, as USB HID boards exchange them.
bool DevMultiComm::exchangeReport()
{
    const BoardFrameHeader request = m_header;
    count(FrameSize);
    if (send(m_buffer, FrameSize) != FrameSize)
        return false;
    for (;;) {
        count(FrameSize);
        if (receive(m_buffer, FrameSize) != FrameSize)
            return false;
        const BoardFrameHeader reply = BoardFrameHeader::fromBytes(m_buffer);
        const int claim = claimOf(reply, request);
        if (claim == ClaimOurs)
            return true;
        settle(claim, reply, QByteArray(m_buffer + H, qMin<int>(reply.length, MaxFramePayload)));
    }
}

bool DevMultiComm::readFrame(char *destination, quint16 length, bool report)
{
    if (length > MaxFramePayload)
        return false;
    m_header.toBytes(m_buffer);
    if (report) {
        // A read request defines only its header; the rest of the report is
        // whatever the buffer held.
        if (!exchangeReport())
            return false;
    } else {
        count(H);
        if (send(m_buffer, H) != H)
            return false;
        const qint64 received = receiveDatagram(false);
        if (received != qint64(length) + H) {
            if (received >= H) {
                m_header = BoardFrameHeader::fromBytes(m_buffer);
                fail(m_header.status == 0 ? FailRefused : FailLength);
            }
            return false;
        }
        count(received);
    }
    m_header = BoardFrameHeader::fromBytes(m_buffer);
    if (!replyAccepted(length))
        return false;
    if (length > 0)
        std::memcpy(destination, m_buffer + H, length);
    return true;
}

bool DevMultiComm::writeStream(const void *source, quint16 length)
{
    if (length > MaxFramePayload)
        return false;
    m_header.toBytes(m_buffer);
    if (length > 0)
        std::memcpy(m_buffer + H, source, length);
    const qint64 frame = qint64(length) + H;
    count(frame);
    if (send(m_buffer, frame) != frame)
        return false;
    return receiveStreamHeader(true) && replyAccepted(0);
}

bool DevMultiComm::writeSerial(const void *source, quint16 length)
{
    if (length > MaxStreamPayload)
        return false;
    char bytes[H];
    m_header.toBytes(bytes);
    count(H);
    if (send(bytes, H) != H)
        return false;
    char ack = 0;
    count(1);
    if (receive(&ack, 1) != 1 || ack != SerialAck)
        return false;
    count(length);
    if (length > 0 && send(static_cast<const char *>(source), length) != length)
        return false;
    return receiveStreamHeader(true) && replyAccepted(0);
}

bool DevMultiComm::writeFrame(const void *source, quint16 length, bool report)
{
    if (length > MaxFramePayload)
        return false;
    m_header.toBytes(m_buffer);
    if (length > 0)
        std::memcpy(m_buffer + H, source, length);
    if (report) {
        if (!exchangeReport())
            return false;
    } else {
        const qint64 frame = qint64(length) + H;
        count(frame);
        if (send(m_buffer, frame) != frame)
            return false;
        if (receiveDatagram(true) != H)
            return false;
        count(H);
    }
    m_header = BoardFrameHeader::fromBytes(m_buffer);
    return replyAccepted(0);
}
