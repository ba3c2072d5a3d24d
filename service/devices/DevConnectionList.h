#pragma once

#include <QList>
#include <QPointer>

// The connection threads of a device server, on the GUI thread: every one
// from its creation, so that one still identifying its board never outlives
// the server, and, in their order, those that reported themselves open.
// Conn is a QThread with requestStop().
template <typename Conn>
class DevConnectionList
{
public:
    void add(Conn *conn)
    {
        m_all.removeAll(nullptr);
        m_all.append(conn);
    }

    // Its open or closed notice; false for one that stop() already ended.
    bool opened(Conn *conn)
    {
        if (!tracked(conn))
            return false;
        m_open.append(conn);
        return true;
    }
    bool closed(Conn *conn)
    {
        if (!tracked(conn))
            return false;
        m_open.removeOne(conn);
        return true;
    }

    int openCount() const { return m_open.size(); }

    // Every stop flag first, so that the boards end side by side; then a wait
    // for each open connection in the order they opened (`forceClose` is told
    // of each first), then for the rest. Each is deleted here: its row hangs
    // under the server's, so it is not left to a later event loop turn.
    template <typename ForceClose>
    void stopAll(ForceClose &&forceClose)
    {
        for (const QPointer<Conn> &conn : std::as_const(m_all)) {
            if (conn)
                conn->requestStop();
        }
        while (!m_open.isEmpty()) {
            Conn *conn = m_open.takeFirst();
            forceClose(conn);
            end(conn);
        }
        const QList<QPointer<Conn>> rest = m_all;
        for (const QPointer<Conn> &conn : rest) {
            if (conn)
                end(conn);
        }
        m_all.clear();
    }

private:
    bool tracked(Conn *conn) const
    {
        for (const QPointer<Conn> &c : m_all) {
            if (c == conn)
                return true;
        }
        return false;
    }

    void end(Conn *conn)
    {
        conn->requestStop();
        conn->wait();
        m_all.removeAll(conn);
        delete conn;
    }

    QList<Conn *> m_open;
    QList<QPointer<Conn>> m_all;
};
