#pragma once

#include "service/devices/DevPort.h"

#include <QByteArray>
#include <QList>

#include <cstring>

// A scripted byte mover. As a stream it hands out the queued bytes in the
// sizes asked for; as a datagram or report port it hands out one queued unit
// per read. What a test feeds comes while an exchange waits for it; what it
// feeds as early was there already (a late reply, a reply sent twice): it is
// read first, and readNow sees it. Every write is recorded.
class FakePort : public DevPort
{
public:
    explicit FakePort(bool stream) : m_stream(stream) {}

    void feed(const QByteArray &bytes) { append(m_bytes, m_units, bytes); }
    void feedEarly(const QByteArray &bytes) { append(m_earlyBytes, m_earlyUnits, bytes); }

    qint64 read(char *destination, qint64 length) override
    {
        ++reads;
        if (m_stream) {
            const qint64 early = take(m_earlyBytes, destination, length);
            const qint64 n = early + take(m_bytes, destination + early, length - early);
            return n == 0 ? -2 : n;     // nothing: a wait that expired
        }
        QList<QByteArray> &units = m_earlyUnits.isEmpty() ? m_units : m_earlyUnits;
        if (units.isEmpty())
            return -1;
        const QByteArray unit = units.takeFirst();
        if (unit.size() > length)
            return -2;
        std::memcpy(destination, unit.constData(), size_t(unit.size()));
        return unit.size();
    }

    qint64 readNow(char *destination, qint64 length) override
    {
        if (m_stream)
            return take(m_earlyBytes, destination, length);
        return m_earlyUnits.isEmpty() ? 0 : read(destination, length);
    }

    qint64 write(const char *source, qint64 length) override
    {
        written.append(QByteArray(source, int(length)));
        return failWrites ? -1 : length;
    }

    int unread() const
    {
        return m_stream ? int(m_earlyBytes.size() + m_bytes.size()) : int(m_earlyUnits.size() + m_units.size());
    }

    QList<QByteArray> written;
    int reads = 0;
    bool failWrites = false;

private:
    void append(QByteArray &bytes, QList<QByteArray> &units, const QByteArray &more)
    {
        if (m_stream)
            bytes += more;
        else
            units.append(more);
    }

    // Up to `length` bytes off the front of `bytes`.
    static qint64 take(QByteArray &bytes, char *destination, qint64 length)
    {
        const qint64 n = qMin<qint64>(length, bytes.size());
        if (n == 0)
            return 0;
        std::memcpy(destination, bytes.constData(), size_t(n));
        bytes.remove(0, n);
        return n;
    }

    bool m_stream;
    QByteArray m_earlyBytes;
    QByteArray m_bytes;
    QList<QByteArray> m_earlyUnits;
    QList<QByteArray> m_units;
};
