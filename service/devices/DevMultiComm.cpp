#include "service/devices/DevMultiComm.h"

#include "service/devices/DevNetPorts.h"

#include <cstring>

namespace {
constexpr char SerialAck = 0x06;
constexpr int H = BoardFrameHeader::Size;
constexpr int MaxOwed = 8;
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

void DevMultiComm::owe(bool write)
{
    if (m_owed.size() == MaxOwed)
        m_owed.removeFirst();
    m_owed.append({m_header, write});
}

bool DevMultiComm::takeLate(char *destination, quint16 length)
{
    const auto late = m_late.constFind(keyOf(m_header));
    if (late == m_late.constEnd() || late.value().size() != length)
        return false;
    if (length > 0)
        std::memcpy(destination, late.value().constData(), length);
    m_late.erase(late);
    m_header.status = 1;
    return true;
}

bool DevMultiComm::receiveStreamHeader(bool write)
{
    const BoardFrameHeader request = m_header;
    for (;;) {
        char bytes[H];
        count(H);
        const qint64 got = receive(bytes, H);
        if (got <= 0)
            owe(write);
        if (got != H)
            return false;
        m_header = BoardFrameHeader::fromBytes(bytes);
        if (answers(m_header, request))
            m_owed.clear(); // the replies before it will not come any more
        if (m_owed.isEmpty() || answers(m_header, request) || !answers(m_header, m_owed.first().request))
            return true;
        const Owed owed = m_owed.takeFirst();
        const quint16 size = owed.write ? 0 : owed.request.length;
        if (!replyAccepted(size))
            return false;
        if (size > 0) {
            QByteArray payload(size, '\0');
            count(size);
            if (receive(payload.data(), size) != size)
                return false;
            m_late.insert(keyOf(owed.request), payload);
        }
        m_header = request;
    }
}

qint64 DevMultiComm::receiveDatagram(bool write)
{
    const BoardFrameHeader request = m_header;
    for (;;) {
        const qint64 received = receive(m_buffer, FrameSize);
        if (received == -1)
            owe(write);
        if (received < H)
            return received;
        const BoardFrameHeader reply = BoardFrameHeader::fromBytes(m_buffer);
        if (answers(reply, request))
            m_owed.clear();
        if (m_owed.isEmpty() || answers(reply, request) || !answers(reply, m_owed.first().request))
            return received;
        const Owed owed = m_owed.takeFirst();
        const quint16 size = owed.write ? 0 : owed.request.length;
        count(received);
        // A datagram is whole: one that is not a good reply is only dropped.
        if (size > 0 && received == qint64(size) + H && reply.status != 0 && reply.length == size)
            m_late.insert(keyOf(owed.request), QByteArray(m_buffer + H, size));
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
    count(FrameSize);
    if (send(m_buffer, FrameSize) != FrameSize)
        return false;
    count(FrameSize);
    return receive(m_buffer, FrameSize) == FrameSize;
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
