#pragma once

#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>

class Logger;
class NetSessionThread;

// The sessions a TCP or UDP server has started, their ids and the server's
// counters. Used from the owner's thread and from the sessions' threads: every
// member takes the registry's lock. A session is tracked from the moment it is
// handed to the server until it closes by itself or a stop takes it; its thread
// is known until it has finished.
class NetSessionRegistry
{
public:
    // The next session id, or 0 once every id has been given (ids are never reused).
    quint32 takeId();

    // Start: sessions are taken again.
    void open();
    // Stop: refuses the sessions handed over from now on and returns every one
    // tracked, which the caller ends and reports as killed.
    QList<NetSessionThread*> close();

    // Tracks a session before its thread runs; false after close(), when the
    // session must never start (it counts as killed).
    bool track(NetSessionThread* session);
    // Its thread reports it open (counted live) or closed; false when it is not
    // tracked any more (a stop has taken it).
    bool opened(NetSessionThread* session);
    bool closed(NetSessionThread* session);
    // A session taken by close() has ended.
    void killed(NetSessionThread* session);
    // Its thread has finished.
    void finished(NetSessionThread* session);

    // Asks every session's thread to end, then waits for each.
    static void end(const QList<NetSessionThread*>& sessions);
    // Waits for the thread of every session started: one that closed by itself
    // may still be inside the server's close slot.
    void waitForThreads();

    bool hasSessions() const;
    QList<NetSessionThread*> sessions() const;
    template <class Session>
    QList<Session*> sessionsAs() const
    {
        QList<Session*> typed;
        for (NetSessionThread* session : sessions())
            typed << static_cast<Session*>(session);
        return typed;
    }

    void addBytesSent(qint64 count);
    void addBytesReceived(qint64 count);
    qint64 started() const;
    qint64 live() const;
    qint64 closedCount() const;
    qint64 killedCount() const;
    qint64 bytesSent() const;
    qint64 bytesReceived() const;

    // "<server>, [session] <event> #<id> - [<address>, <port>]"
    static void log(Logger* logger, const QString& server, const char* event, const NetSessionThread* session);

private:
    mutable QMutex m_mutex;
    QList<NetSessionThread*> m_sessions; // tracked: started and neither closed nor killed
    QSet<NetSessionThread*> m_opened;    // those of m_sessions counted as live
    QList<NetSessionThread*> m_threads;  // started, until their thread has finished
    quint32 m_nextId = 1;
    bool m_stopped = false;
    qint64 m_started = 0;
    qint64 m_live = 0;
    qint64 m_closed = 0;
    qint64 m_killed = 0;
    qint64 m_bytesSent = 0;
    qint64 m_bytesReceived = 0;
};
