#pragma once

#include <QHash>
#include <QHostAddress>
#include <QString>

// Decides whether a dropped datagram gets a log line: at most one per peer
// (address and port) per 10 s. Bounded, so a flood of forged senders cannot
// grow it without end. Used on one thread only.
class NetUdpDropLog
{
public:
    static constexpr qint64 kIntervalMs = 10000;
    static constexpr int kMaxPeers = 1024;

    // True when a line should be written for a datagram from this peer now.
    bool shouldLog(const QHostAddress& address, quint16 port, qint64 nowMs)
    {
        const QString key = address.toString() + QLatin1Char('/') + QString::number(port);
        const auto it = m_last.constFind(key);
        if (it != m_last.constEnd() && nowMs - it.value() < kIntervalMs)
            return false;
        if (it == m_last.constEnd() && m_last.size() >= kMaxPeers) {
            m_last.removeIf([nowMs](const auto& entry) { return nowMs - entry.value() >= kIntervalMs; });
            if (m_last.size() >= kMaxPeers)
                return false;
        }
        m_last.insert(key, nowMs);
        return true;
    }

private:
    QHash<QString, qint64> m_last;
};
