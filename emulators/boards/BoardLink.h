#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <utility>

class BoardEngine;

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
