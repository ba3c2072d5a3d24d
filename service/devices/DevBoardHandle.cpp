/*
 * Links a handle on the GUI thread to a board's driver, which runs on the board's thread. attach()
 * records the driver and its job queue and connects the evaluator's report signals directly to
 * keep(). keep() stores each report under m_mailMutex and posts one queued deliver(), which
 * re-emits the reports on the handle's thread. post() copies the queue and driver under m_mutex
 * and hands the job over without holding that lock. detach() cuts the connections, drops the
 * queue, driver and row, and emits signalClosed only when a board was attached.
 */
#include "service/devices/DevBoardHandle.h"

#include "service/core/TreeNode.h"
#include "service/devices/DevDriver.h"
#include "service/devices/DevJobQueue.h"

namespace {

// The report type goes in bits 48 and up, the kind's 32 bits in 16..47 and the index in 0..15. For
// example Text (1), kind 2, index 3 gives 0x0001000000020003, so different controls never share a
// slot.
quint64 slotKey(int what, qint32 kind, quint16 index)
{
    return (quint64(quint32(what)) << 48) | (quint64(quint32(kind) & 0xFFFFFFFFu) << 16) | index;
}

} // namespace

DevBoardHandle::DevBoardHandle(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<DevViewValue>("DevViewValue");
}

DevBoardHandle::~DevBoardHandle()
{
    detach();
}

DevBoardHandle *DevBoardHandle::of(TreeNode *row)
{
    if (!row)
        return nullptr;
    // A board's own handle is a direct child of its row.
    if (auto *own = row->findChild<DevBoardHandle *>(QString(), Qt::FindDirectChildrenOnly))
        return own;
    // Otherwise the row may be a bus slave: the master's handle is found through the row's base,
    // recursively, and its direct child handles are matched by the row they hold.
    DevBoardHandle *master = row->base() ? of(row->base()) : nullptr;
    if (!master)
        return nullptr;
    for (DevBoardHandle *slave : master->findChildren<DevBoardHandle *>(QString(), Qt::FindDirectChildrenOnly)) {
        // m_row is read under the slave's mutex because detach() may clear it from the board's
        // thread.
        QMutexLocker lock(&slave->m_mutex);
        if (slave->m_row == row)
            return slave;
    }
    return nullptr;
}

void DevBoardHandle::setRow(TreeNode *row)
{
    QMutexLocker lock(&m_mutex);
    m_row = row;
}

QString DevBoardHandle::name() const
{
    QMutexLocker lock(&m_mutex);
    return m_name;
}

bool DevBoardHandle::isOpen() const
{
    QMutexLocker lock(&m_mutex);
    return m_queue && !m_queue->isClosed();
}

bool DevBoardHandle::post(Job job)
{
    // Copies are taken under the lock, so a job is posted without holding m_mutex. The result is
    // false when no board is attached (no queue), when the job is empty, or when the queue refuses
    // it.
    std::shared_ptr<DevJobQueue> queue;
    DevDriver *driver = nullptr;
    {
        QMutexLocker lock(&m_mutex);
        queue = m_queue;
        driver = m_driver;
    }
    // The queue runs its jobs on the board's thread while the driver lives,
    // and drops them when the driver ends.
    return queue && job && queue->post([driver, job = std::move(job)] { job(*driver); });
}

void DevBoardHandle::slotAction(quint8 action)
{
    // The result is ignored, so an action sent with no board attached is dropped.
    post([action](DevDriver &driver) { driver.action(action); });
}

void DevBoardHandle::attach(DevDriver *driver)
{
    // Any earlier driver is let go first, so its connections and queue never outlive the new
    // attach.
    detach();
    if (!driver)
        return;
    {
        QMutexLocker lock(&m_mutex);
        m_driver = driver;
        m_queue = driver->jobQueue();
        m_name = driver->getName();
    }
    // Called outside m_mutex; detach() later clears this back to null.
    driver->setBoardHandle(this);
    DevEval *eval = driver->evaluator();
    if (!eval)
        return;
    // Direct: these run on the board's thread and only keep the reports.
    const auto direct = Qt::DirectConnection;
    // m_connections is guarded by m_mutex, which detach() also takes.
    QMutexLocker lock(&m_mutex);
    m_connections << connect(
        eval, &DevEval::signalViewValue, this,
        [this, eval](qint32 kind, quint16 index, const DevViewValue &v) {
            // Values of event kinds are kept with latestOnly false, so each one stays in order;
            // other values keep only the latest per control.
            keep({Pending::Value, kind, index, v, {}, true}, !eval->isViewEvent(kind));
        },
        direct);
    m_connections << connect(
        eval, &DevEval::signalViewText, this,
        [this](qint32 kind, quint16 index, const QString &text) { keep({Pending::Text, kind, index, {}, text, true}, true); },
        direct);
    // Read/write pairs all share kind 0 and index 0 in the slot key, so only the latest pair waits
    // for the GUI.
    m_connections << connect(eval, &DevEval::signalDataReadWrite, this, [this](double read, double write, bool valid) {
        keep({Pending::ReadWrite, 0, 0, DevViewValue{0, read, write}, QString(), valid}, true);
    }, direct);
    // Script results and debug texts are all kept, in order.
    m_connections << connect(eval, &DevEval::signalScriptResult, this, [this](bool valid, const QString &text) {
        keep({Pending::Result, 0, 0, DevViewValue(), text, valid}, false);
    }, direct);
    m_connections << connect(eval, &DevEval::signalScriptDebug, this, [this](bool valid, const QString &text) {
        keep({Pending::Debug, 0, 0, DevViewValue(), text, valid}, false);
    }, direct);
}

void DevBoardHandle::detach()
{
    bool wasOpen = false;
    {
        QMutexLocker lock(&m_mutex);
        // The reports stop before the queue and driver are let go.
        for (const QMetaObject::Connection &c : std::as_const(m_connections))
            disconnect(c);
        m_connections.clear();
        // Whether a board was attached is judged by the queue, so a second detach(), for example
        // from the destructor, emits nothing.
        wasOpen = m_queue != nullptr;
        m_queue.reset();
        if (m_driver)
            m_driver->setBoardHandle(nullptr);
        m_driver = nullptr;
        // The row goes with the driver; another may come at its address.
        m_row = nullptr;
    }
    if (wasOpen)
        emit signalClosed();
}

// m_slots maps a control's key to its position in m_pending. A control that reports twice before
// deliver() has its entry overwritten where it first sat, so it keeps its place among the other
// reports.
void DevBoardHandle::keep(Pending pending, bool latestOnly)
{
    QMutexLocker lock(&m_mailMutex);
    if (latestOnly) {
        const quint64 key = slotKey(pending.what, pending.kind, pending.index);
        const auto slot = m_slots.constFind(key);
        if (slot != m_slots.constEnd()) {
            m_pending[slot.value()] = std::move(pending);
        } else {
            m_slots.insert(key, m_pending.size());
            m_pending.append(std::move(pending));
        }
    } else {
        m_pending.append(std::move(pending));
    }
    // One queued deliver() at a time: further reports only join the list until it runs.
    if (m_deliveryPosted)
        return;
    m_deliveryPosted = true;
    // Queued to this object, so deliver() runs on the thread the handle lives on.
    QMetaObject::invokeMethod(this, &DevBoardHandle::deliver, Qt::QueuedConnection);
}

void DevBoardHandle::deliver()
{
    QList<Pending> pending;
    {
        QMutexLocker lock(&m_mailMutex);
        // The list is taken whole under the lock and emitted after it is released. Slots connected
        // to these signals therefore do not run under m_mailMutex and never hold up keep().
        pending.swap(m_pending);
        // The stored positions point into the list just taken, so they are cleared with it; the
        // flag is lowered so the next keep() posts again.
        m_slots.clear();
        m_deliveryPosted = false;
    }
    for (const Pending &p : std::as_const(pending)) {
        switch (p.what) {
        case Pending::Value: emit signalViewValue(p.kind, p.index, p.value); break;
        case Pending::Text: emit signalViewText(p.kind, p.index, p.text); break;
        case Pending::ReadWrite: emit signalDataReadWrite(p.value.read, p.value.write, p.valid); break;
        case Pending::Result: emit signalScriptResult(p.valid, p.text); break;
        case Pending::Debug: emit signalScriptDebug(p.valid, p.text); break;
        }
    }
}
