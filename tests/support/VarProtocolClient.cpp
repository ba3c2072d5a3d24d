/*
 * A blocking test client over one QTcpSocket. Static builders lay out request frames. exchange
 * sends a frame with sendRaw and waits in readFrame for one reply, which hello, keepAlive, find,
 * read and write then decode. Numbers on the wire are little-endian, and each frame starts with a
 * u32 length that counts the whole frame, header included. Waiting uses the socket's blocking
 * waits, so no event loop is needed.
 */
#include "support/VarProtocolClient.h"

#include <QDeadlineTimer>
#include <QHostAddress>

namespace {

void appendU16(QByteArray &bytes, quint16 value)
{
    bytes.append(char(value & 0xff));
    bytes.append(char(value >> 8));
}

quint16 u16At(const QByteArray &bytes, int offset)
{
    return quint16(quint8(bytes[offset]) | quint8(bytes[offset + 1]) << 8);
}

} // namespace

bool VarProtocolClient::connectTo(quint16 port, const QString &host, int timeoutMs)
{
    // abort drops any earlier connection and its unread bytes, so a reconnect starts clean.
    m_socket.abort();
    m_socket.connectToHost(QHostAddress(host), port);
    return m_socket.waitForConnected(timeoutMs);
}

void VarProtocolClient::close()
{
    m_socket.abort();
}

bool VarProtocolClient::waitForClosed(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (m_socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        // The wait runs in slices of 1 to 50 ms. qMax keeps a remainingTime of -1 (an endless
        // deadline) from becoming an unbounded wait. Arriving bytes are dropped; only the state
        // matters here.
        m_socket.waitForReadyRead(int(qMax<qint64>(1, qMin<qint64>(50, deadline.remainingTime()))));
        m_socket.readAll();
    }
    return m_socket.state() != QAbstractSocket::ConnectedState;
}

bool VarProtocolClient::sendRaw(const QByteArray &bytes)
{
    // write only queues the bytes. The loop blocks until all of them are handed on, and fails if 3
    // s pass with none written.
    if (m_socket.write(bytes) != bytes.size())
        return false;
    while (m_socket.bytesToWrite() > 0)
        if (!m_socket.waitForBytesWritten(3000))
            return false;
    return true;
}

quint32 VarProtocolClient::frameLength(const QByteArray &frame)
{
    if (frame.size() < 4)
        return 0;
    return quint32(quint8(frame[0])) | quint32(quint8(frame[1])) << 8 | quint32(quint8(frame[2])) << 16
           | quint32(quint8(frame[3])) << 24;
}

QByteArray VarProtocolClient::readFrame(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // Returns true once count bytes are buffered. On time-out or close, it still succeeds if
    // enough bytes had already arrived.
    auto waitFor = [&](qint64 count) {
        while (m_socket.bytesAvailable() < count) {
            if (deadline.hasExpired() || m_socket.state() != QAbstractSocket::ConnectedState)
                return m_socket.bytesAvailable() >= count;
            m_socket.waitForReadyRead(int(qMax<qint64>(1, qMin<qint64>(50, deadline.remainingTime()))));
        }
        return true;
    };
    if (!waitFor(4))
        return {};
    // peek leaves the header in the buffer, so the read below returns the whole frame, header
    // included.
    const QByteArray header = m_socket.peek(4);
    const quint32 length = frameLength(header);
    // A length under 4 cannot hold its own header, and a length over 0x10000 is refused. Either
    // case returns empty and leaves the bytes unread.
    if (length < 4 || length > 0x10000 || !waitFor(length))
        return {};
    return m_socket.read(length);
}

QByteArray VarProtocolClient::exchange(const QByteArray &frame, int timeoutMs)
{
    if (!sendRaw(frame))
        return {};
    return readFrame(timeoutMs);
}

QByteArray VarProtocolClient::frame(quint8 opcode, const QByteArray &body)
{
    // The length is patched in last, after the u16 0 end. For example, hello (opcode 1, no body)
    // becomes 07 00 00 00 01 00 00.
    QByteArray bytes(4, '\0');
    bytes.append(char(opcode));
    bytes.append(body);
    appendU16(bytes, 0);
    const quint32 length = quint32(bytes.size());
    for (int i = 0; i < 4; ++i)
        bytes[i] = char(length >> (8 * i));
    return bytes;
}

QByteArray VarProtocolClient::helloFrame()
{
    return frame(1);
}

QByteArray VarProtocolClient::keepAliveFrame()
{
    return frame(3);
}

QByteArray VarProtocolClient::findFrame(const QList<FindItem> &items)
{
    QByteArray body;
    for (const FindItem &item : items) {
        body.append(char(item.provider));
        // The size byte counts the NUL, so "a;int8" (6 bytes) goes out as 07, the text, then 00.
        body.append(char(item.name.size() + 1));
        body.append(item.name);
        body.append('\0');
    }
    return frame(5, body);
}

QByteArray VarProtocolClient::readFrameRequest(const QList<ValueItem> &items)
{
    QByteArray body;
    for (const ValueItem &item : items) {
        body.append(char(item.provider));
        appendU16(body, item.id);
    }
    return frame(7, body);
}

QByteArray VarProtocolClient::writeFrame(const QList<ValueItem> &items)
{
    QByteArray body;
    for (const ValueItem &item : items) {
        body.append(char(item.provider));
        appendU16(body, item.id);
        body.append(item.value);
    }
    return frame(9, body);
}

int VarProtocolClient::hello()
{
    return opcodeOf(exchange(helloFrame()));
}

int VarProtocolClient::keepAlive()
{
    return opcodeOf(exchange(keepAliveFrame()));
}

QList<VarProtocolClient::FindResult> VarProtocolClient::find(const QList<FindItem> &items)
{
    const QByteArray reply = exchange(findFrame(items));
    QList<FindResult> results;
    // Each result takes 7 bytes after the 5 bytes of header and opcode, and one end byte follows.
    // A single item therefore needs at least 13 bytes.
    if (opcodeOf(reply) != 6 || reply.size() < 6 + 7 * items.size())
        return results;
    for (int i = 0; i < items.size(); ++i) {
        const int at = 5 + 7 * i;
        FindResult result;
        result.provider = quint8(reply[at]);
        result.id = u16At(reply, at + 1);
        result.type = quint8(reply[at + 3]);
        result.size = u16At(reply, at + 4);
        result.access = quint8(reply[at + 6]);
        results.append(result);
    }
    return results;
}

VarProtocolClient::FindResult VarProtocolClient::findOne(quint8 provider, const QByteArray &name)
{
    const QList<FindResult> results = find({{provider, name}});
    return results.isEmpty() ? FindResult{} : results.first();
}

QByteArray VarProtocolClient::read(const QList<ValueItem> &items, bool *ok)
{
    const QByteArray reply = exchange(readFrameRequest(items));
    const bool good = opcodeOf(reply) == 8 && reply.size() >= 6;
    if (ok)
        *ok = good;
    // The header, the opcode and the final byte are dropped. The 7-byte reply 07 00 00 00 08 00 00
    // gives the single value byte 00.
    return good ? reply.mid(5, reply.size() - 6) : QByteArray();
}

bool VarProtocolClient::write(const QList<ValueItem> &items)
{
    return opcodeOf(exchange(writeFrame(items))) == 10;
}
