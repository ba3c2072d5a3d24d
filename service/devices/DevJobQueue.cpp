/*
 * Moves jobs from other threads to the owner thread. post and call append under one mutex; drain,
 * run on the owner thread, swaps the list out and runs it unlocked, so a job queued meanwhile
 * waits for the next drain. Each call gets a shared Ticket, which drain marks Done or close marks
 * Dropped, waking the waiter. Because the ticket is shared, it stays alive for a job that finishes
 * after its caller timed out.
 */
#include "service/devices/DevJobQueue.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QWaitCondition>

struct DevJobQueue::Ticket
{
    enum State { Pending, Done, Dropped };
    QMutex mutex; // guards state
    QWaitCondition changed;
    State state = Pending;

    void finish(State s)
    {
        QMutexLocker lock(&mutex);
        state = s;
        changed.wakeAll();
    }
};

bool DevJobQueue::onOwnerThread() const
{
    QThread *owner = m_owner.load();
    return owner && owner == QThread::currentThread();
}

bool DevJobQueue::enqueue(Job job, const std::shared_ptr<Ticket> &ticket)
{
    QMutexLocker lock(&m_mutex);
    if (m_closed || !job)
        return false;
    m_jobs.append(Entry{std::move(job), ticket});
    return true;
}

bool DevJobQueue::post(Job job)
{
    return enqueue(std::move(job), nullptr);
}

bool DevJobQueue::call(Job job, int timeoutMs)
{
    if (!job)
        return false;
    // On the owner thread the job runs at once, because waiting there would block the very drain
    // it waits for.
    if (onOwnerThread()) {
        if (isClosed())
            return false;
        job();
        return true;
    }
    auto ticket = std::make_shared<Ticket>();
    if (!enqueue(std::move(job), ticket))
        return false;
    // A negative time-out counts as 0. The loop goes back to waiting after a spurious wake-up
    // until the deadline passes.
    QDeadlineTimer deadline(qMax(timeoutMs, 0));
    QMutexLocker lock(&ticket->mutex);
    while (ticket->state == Ticket::Pending) {
        if (!ticket->changed.wait(&ticket->mutex, deadline))
            break;
    }
    return ticket->state == Ticket::Done;
}

int DevJobQueue::drain()
{
    QList<Entry> jobs;
    {
        QMutexLocker lock(&m_mutex);
        jobs.swap(m_jobs);
    }
    for (Entry &entry : jobs) {
        entry.job();
        if (entry.ticket)
            entry.ticket->finish(Ticket::Done);
    }
    return int(jobs.size());
}

void DevJobQueue::close()
{
    QList<Entry> jobs;
    {
        QMutexLocker lock(&m_mutex);
        m_closed = true;
        jobs.swap(m_jobs);
    }
    for (Entry &entry : jobs) {
        if (entry.ticket)
            entry.ticket->finish(Ticket::Dropped);
    }
}

bool DevJobQueue::isClosed() const
{
    QMutexLocker lock(&m_mutex);
    return m_closed;
}

int DevJobQueue::pending() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_jobs.size());
}
