#pragma once

#include "emulators/boards/BoardEngine.h"

#include <QObject>
#include <QString>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <utility>
#include <vector>

#include <sys/socket.h>

// The transport seam of an emulated board: one front end per transport (TCP, UDP;
// serial over a pty and simulated HID can join later). A link lives on the board's
// own thread; start(), stop(), announce() and drop() are invoked there.
class BoardLink : public QObject
{
    Q_OBJECT
public:
    explicit BoardLink(BoardEngine *engine, QObject *parent = nullptr)
        : QObject(parent), m_engine(engine) {}

    virtual QString kind() const = 0;

    // Readable from any thread.
    bool isUp() const { return m_up.load(); }
    int upCount() const { return m_upCount.load(); }
    quint16 localPort() const { return m_localPort.load(); }

public slots:
    virtual void start() = 0;
    virtual void stop() = 0;
    // UDP: send the opening datagram again. Others: nothing.
    virtual void announce() {}
    // The board goes away (TCP: closes its connection; UDP: closes its socket).
    virtual void drop() = 0;

signals:
    void linkUp();
    void linkDown();
    void message(const QString &text);

protected:
    void setUp(bool up)
    {
        if (up == m_up.exchange(up))
            return;
        if (up) {
            ++m_upCount;
            emit linkUp();
        } else {
            emit linkDown();
        }
    }

    // Carries out the engine's reply to one request: a drop takes the link
    // down, a silent or held reply sends nothing, a late one waits first;
    // `send` gets the reply to go out, with all its copies together, and then
    // a reply held from an earlier request. False when the link was dropped.
    template <typename Send>
    bool deliver(const BoardReply &reply, Send &&send)
    {
        if (reply.action == BoardReply::Drop) {
            drop();
            return false;
        }
        if (reply.action == BoardReply::Silent || reply.action == BoardReply::Held)
            return true;
        if (reply.delayMs > 0)
            QThread::msleep(ulong(reply.delayMs));
        if (reply.behind.isEmpty())
            send(reply);
        else
            sendWithBehind(reply, send);
        return true;
    }

    // On a stream the held reply's first bytes go out in the same write as
    // this reply and the rest `behindMs` later, as a board that sends a reply
    // in pieces; over datagrams and reports it goes whole, after this one.
    template <typename Send>
    void sendWithBehind(const BoardReply &reply, Send &send)
    {
        constexpr int FirstPiece = 3;
        BoardReply first = reply;
        BoardReply rest;
        rest.bytes = reply.behind;
        const bool stream = kind() == QLatin1String("tcp") || kind() == QLatin1String("serial");
        if (stream && reply.copies == 1) {
            first.bytes += reply.behind.left(FirstPiece);
            rest.bytes = reply.behind.mid(FirstPiece);
        }
        send(first);
        if (first.bytes.size() != reply.bytes.size())
            QThread::msleep(ulong(reply.behindMs));
        send(rest);
    }

    // Copies of one datagram or report handed to the kernel in one call, so
    // that they reach the far end together, as a board sending a buffer twice
    // would have them.
    static bool sendCopies(int fd, const QByteArray &unit, int copies, const sockaddr *to = nullptr,
                           socklen_t toLength = 0)
    {
        iovec io{const_cast<char *>(unit.constData()), size_t(unit.size())};
        std::vector<mmsghdr> messages(static_cast<size_t>(copies));
        for (mmsghdr &m : messages) {
            m = {};
            m.msg_hdr.msg_iov = &io;
            m.msg_hdr.msg_iovlen = 1;
            m.msg_hdr.msg_name = const_cast<sockaddr *>(to);
            m.msg_hdr.msg_namelen = toLength;
        }
        return ::sendmmsg(fd, messages.data(), unsigned(copies), MSG_NOSIGNAL | MSG_DONTWAIT) == copies;
    }

    // The single-shot timer, owned by the link, that opens it again after a loss.
    template <typename Slot>
    QTimer *newRetryTimer(Slot &&open)
    {
        auto *timer = new QTimer(this);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, std::forward<Slot>(open));
        return timer;
    }

    BoardEngine *m_engine;
    std::atomic<bool> m_up {false};
    std::atomic<int> m_upCount {0};
    std::atomic<quint16> m_localPort {0};
};
