#pragma once

#include <QString>
#include <QThread>
#include <atomic>

// The thread, id and stop flag a TCP or UDP session shares, and the order of its
// hooks: sessionStart, then the event loop (event mode) or sessionStep until it
// gives false or the stop flag is set (polling mode), then sessionEnd (not after
// a failed sessionStart).
class NetSessionThread : public QThread
{
public:
    void stop() { m_stop = 1; }
    bool isStopped() const { return m_stop.load() != 0; }
    const std::atomic<quint8>* stopFlag() const { return &m_stop; }

    bool eventMode() const { return m_eventMode; }
    void setEventMode(bool on) { m_eventMode = on; }

    quint32 sessionId() const { return m_sessionId; }
    // The peer as the servers' log lines name it.
    virtual QString peerAddressText() const = 0;
    virtual quint16 peerPort() const = 0;

protected:
    NetSessionThread(quint32 sessionId, QObject* parent) : QThread(parent), m_sessionId(sessionId) {}

    virtual bool sessionStart() { return true; }
    virtual bool sessionStep() { return false; }
    virtual void sessionEnd() {}

    void serve()
    {
        if (!sessionStart())
            return;
        if (m_eventMode) {
            exec();
        } else {
            while (!m_stop.load() && sessionStep()) {
            }
        }
        sessionEnd();
    }

private:
    quint32 m_sessionId;
    std::atomic<quint8> m_stop{0};
    bool m_eventMode = true;
};
