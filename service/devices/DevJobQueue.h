#pragma once

#include <QList>
#include <QMutex>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QThread;

// The one way work from another thread (the GUI: script loads, saves, runs,
// manual outputs, settings-block writes) reaches a board's thread. The board's
// connection drains the queue at the start of every poll step; a caller that
// needs the job done waits with a time-out. A job may run after its caller gave
// up waiting, so it captures values and shared state, never the caller's locals.
// Closed when the driver ends: pending jobs are dropped and new ones refused.
class DevJobQueue
{
public:
    using Job = std::function<void()>;

    DevJobQueue() = default;
    DevJobQueue(const DevJobQueue &) = delete;
    DevJobQueue &operator=(const DevJobQueue &) = delete;

    // The board's thread; a call made from it runs at once.
    void setOwnerThread(QThread *thread) { m_owner = thread; }

    // False when the queue is closed.
    bool post(Job job);
    // True once the job has run on the board's thread; false when the queue is
    // closed, the job was dropped, or `timeoutMs` passed first.
    bool call(Job job, int timeoutMs);

    template <typename T> std::optional<T> callFor(std::function<T()> job, int timeoutMs)
    {
        auto result = std::make_shared<std::optional<T>>();
        if (!call([job, result] { *result = job(); }, timeoutMs))
            return std::nullopt;
        return *result;
    }

    // Runs every job queued so far, in order; on the board's thread only.
    int drain();
    void close();
    bool isClosed() const;
    int pending() const;

private:
    struct Ticket;
    struct Entry
    {
        Job job;
        std::shared_ptr<Ticket> ticket;
    };

    bool enqueue(Job job, const std::shared_ptr<Ticket> &ticket);
    bool onOwnerThread() const;

    mutable QMutex m_mutex; // guards m_jobs and m_closed
    QList<Entry> m_jobs;
    bool m_closed = false;
    std::atomic<QThread *> m_owner{nullptr};
};
