#pragma once

#include "service/devices/DevPort.h"

#include <QByteArray>
#include <QList>

#include <cstring>

// A scripted byte mover. As a stream it hands out the queued bytes in the
// sizes asked for; as a datagram or report port it hands out one queued unit
// per read. Every write is recorded.
class FakePort : public DevPort
{
public:
    explicit FakePort(bool stream) : m_stream(stream) {}

    void feed(const QByteArray &bytes)
    {
        if (m_stream)
            m_bytes += bytes;
        else
            m_units.append(bytes);
    }

    qint64 read(char *destination, qint64 length) override
    {
        ++reads;
        if (m_stream) {
            const qint64 n = qMin<qint64>(length, m_bytes.size());
            if (n == 0)
                return -2;
            std::memcpy(destination, m_bytes.constData(), size_t(n));
            m_bytes.remove(0, n);
            return n;
        }
        if (m_units.isEmpty())
            return -1;
        const QByteArray unit = m_units.takeFirst();
        if (unit.size() > length)
            return -2;
        std::memcpy(destination, unit.constData(), size_t(unit.size()));
        return unit.size();
    }

    qint64 write(const char *source, qint64 length) override
    {
        written.append(QByteArray(source, int(length)));
        return failWrites ? -1 : length;
    }

    int unread() const { return m_stream ? int(m_bytes.size()) : int(m_units.size()); }

    QList<QByteArray> written;
    int reads = 0;
    bool failWrites = false;

private:
    bool m_stream;
    QByteArray m_bytes;
    QList<QByteArray> m_units;
};
