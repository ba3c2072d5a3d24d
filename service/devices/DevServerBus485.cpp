#include "service/devices/DevServerBus485.h"

#include "common/Logger.h"
#include "service/core/TreeNode.h"
#include "service/devices/DevBoardHandle.h"
#include "service/devices/DevDriver.h"
#include "service/devices/DevModelTable.h"
#include "service/devices/DevMultiComm.h"

#include <QCoreApplication>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <memory>

namespace {

// The probes in a row that may go unanswered before the master is asked
// whether it still answers for itself.
constexpr int SilentProbesNoted = 3;
// At most one line per slave about malformed replies in this many ms.
constexpr qint64 NoteIntervalMsecs = 10000;

bool stopped(const std::atomic<quint8> *stop)
{
    return stop && stop->load() != 0;
}

// Routes every exchange to one slave while it lives, whatever leaves the scope.
class Route
{
public:
    Route(DevMultiComm *comm, quint8 address) : m_comm(comm) { m_comm->routeAddress = address; }
    ~Route() { m_comm->routeAddress = 0; }
    Route(const Route &) = delete;
    Route &operator=(const Route &) = delete;

private:
    DevMultiComm *m_comm;
};

} // namespace

DevServerBus485::DevServerBus485(const QString &parentName, TreeNode *parentNode, DevBoardHandle *masterHandle,
                                 QObject *parent)
    : QObject(parent), m_path(parentName + QStringLiteral("/DevServerBus485")), m_logger(Logger::instance()),
      m_node(parentNode), m_masterHandle(masterHandle)
{
    m_logger->writeTrace("%s, create.", qUtf8Printable(m_path));
}

DevServerBus485::~DevServerBus485()
{
    // Closed by the connection before; nothing is left behind if it was not.
    for (const Slave &s : std::as_const(m_slaves))
        release(s);
    m_logger->writeTrace("%s, destroy.", qUtf8Printable(m_path));
}

bool DevServerBus485::runOnGuiThread(const std::function<void()> &job, const std::atomic<quint8> *stop)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        job();
        return true;
    }
    struct Ticket
    {
        QMutex mutex; // guards done, dropped
        QWaitCondition changed;
        bool done = false;
        bool dropped = false;
    };
    auto ticket = std::make_shared<Ticket>();
    // The job refers to the caller's frame: it runs only while the caller waits.
    QMetaObject::invokeMethod(
        app,
        [job, ticket] {
            QMutexLocker lock(&ticket->mutex);
            if (ticket->dropped)
                return;
            job();
            ticket->done = true;
            ticket->changed.wakeAll();
        },
        Qt::QueuedConnection);
    QMutexLocker lock(&ticket->mutex);
    while (!ticket->done) {
        if (stopped(stop)) {
            ticket->dropped = true;
            return false;
        }
        ticket->changed.wait(&ticket->mutex, 10);
    }
    return true;
}

void DevServerBus485::release(const Slave &slave)
{
    // The handle lets the driver go first; its windows close. The handle
    // itself stays with the master's until the master's connection ends.
    if (slave.handle)
        slave.handle->detach();
    delete slave.driver;
    delete slave.node;
}

QString DevServerBus485::failureText(const DevMultiComm *comm) const
{
    const BoardFrameHeader &reply = comm->header();
    switch (comm->lastFailure()) {
    case DevMultiComm::FailAddress:
        return QStringLiteral("reply from address %1 refused").arg(reply.address);
    case DevMultiComm::FailLength:
        return QStringLiteral("reply of %1 bytes refused").arg(reply.length);
    default:
        return QString();
    }
}

bool DevServerBus485::probe(DevMultiComm *comm, quint8 address, PackInfo *identity)
{
    char presence = 0;
    if (!comm->read(1, &presence, 1) || quint8(presence) != DevDriver::PresenceAnswer)
        return false;
    quint8 bytes[sizeof(PackInfo)] = {};
    if (!comm->read(2, reinterpret_cast<char *>(bytes), sizeof bytes))
        return false;
    identity->protocol = quint16(bytes[0] | (bytes[1] << 8));
    identity->modelId = quint16(bytes[2] | (bytes[3] << 8));
    identity->major = bytes[4];
    identity->minor = bytes[5];
    if (identity->protocol != 1)
        return false;
    if (!DevModelTable::accepts(*identity, DevModelTable::Bus)) {
        m_logger->writeInfo("%s, device skipped: model %u v%u.%u, address: %3d", qUtf8Printable(m_path),
                            unsigned(identity->modelId), unsigned(identity->major), unsigned(identity->minor),
                            int(address));
        return false;
    }
    return true;
}

void DevServerBus485::addSlave(quint8 address, const PackInfo &identity, const std::atomic<quint8> *stop)
{
    auto *node = new TreeNode(m_node);
    DevDriver *driver = DevModelTable::create(identity, DevModelTable::Bus, node, nullptr);
    if (!driver) {
        delete node;
        m_logger->writeInfo("%s, device skipped: model %u has no driver here, address: %3d", qUtf8Printable(m_path),
                            unsigned(identity.modelId), int(address));
        return;
    }
    m_logger->writeInfo("%s, device found: %s, address: %3d, id: %d", qUtf8Printable(m_path),
                        qUtf8Printable(driver->getName()), int(address), int(m_count));
    node->setIcon(QStringLiteral("://FeatherIcons/share-2.svg"));
    node->setItem(driver->getName());
    node->setAddress(QStringLiteral("RS485 Addr: %1").arg(address));
    node->setState(2);
    driver->setBusAddress(address);
    driver->setStopFlag(stop);
    Slave slave;
    slave.driver = driver;
    slave.node = node;
    // The slave's handle is made on the GUI thread, a child of the master's,
    // and takes the row's actions.
    DevBoardHandle *handle = nullptr;
    if (m_masterHandle && runOnGuiThread([this, node, &handle] {
            handle = new DevBoardHandle(m_masterHandle);
            QObject::connect(node, &TreeNode::signalAction, handle, &DevBoardHandle::slotAction);
        }, stop)) {
        slave.handle = handle;
        handle->attach(driver);
        handle->setRow(node);
    }
    m_slaves.append(slave);
    m_count = quint8(m_count + 1);
}

bool DevServerBus485::masterAnswers(DevMultiComm *comm)
{
    comm->routeAddress = 0;
    char presence = 0;
    return comm->read(1, &presence, 1) || comm->lastFailure() != DevMultiComm::FailNoReply;
}

DevServerBus485::Probing DevServerBus485::probeOn(DevMultiComm *comm, const std::atomic<quint8> *stop, int budget,
                                                  bool progress)
{
    for (int probed = 0; m_next <= m_last; ++probed) {
        if (budget > 0 && probed == budget)
            return Probing::StepUsed;
        const int a = m_next;
        if (stopped(stop)) {
            // A stop request, or the connection to the master gone.
            m_logger->writeInfo("%s, discovery stopped at address %d.", qUtf8Printable(m_path), a);
            return Probing::Stopped;
        }
        if (progress && m_node)
            m_node->setTag(QStringLiteral("(Find RS485: %1/%2)").arg(a).arg(int(m_last)));
        PackInfo identity;
        bool found = false;
        {
            Route route(comm, quint8(a));
            DevDriver::sleepUnlessStopped(ProbePauseMsecs, stop);
            found = probe(comm, quint8(a), &identity);
        }
        m_next = a + 1;
        if (found) {
            m_silent = 0;
            addSlave(quint8(a), identity, stop);
            continue;
        }
        const QString why = failureText(comm);
        if (!why.isEmpty())
            m_logger->writeWarning("%s, address %3d: %s.", qUtf8Printable(m_path), a, qUtf8Printable(why));
        // A master that stopped answering leaves every later probe without a
        // reply, each after the transport's whole wait: the discovery pauses
        // until the master answers one of its own steps again, and the probes
        // it left unanswered are made again then. A master that is only slow
        // to refuse absent slaves still answers for itself.
        m_silent = comm->lastFailure() == DevMultiComm::FailNoReply ? m_silent + 1 : 0;
        if (m_silent < SilentProbesNoted)
            continue;
        m_silent = 0;
        if (masterAnswers(comm))
            continue;
        m_next = a - SilentProbesNoted + 1;
        m_paused = true;
        m_logger->writeWarning("%s, no reply from the master since address %d: discovery paused.",
                               qUtf8Printable(m_path), m_next);
        return Probing::MasterSilent;
    }
    return Probing::Finished;
}

bool DevServerBus485::discover(DevMultiComm *comm, const std::atomic<quint8> *stop)
{
    m_logger->writeInfo("%s, start and detecting devices from %d to %d.", qUtf8Printable(m_path), int(m_first),
                        int(m_last));
    m_next = m_first;
    m_silent = 0;
    const Probing end = probeOn(comm, stop, 0, true);
    if (end != Probing::Stopped && m_node)
        m_node->setTag(QString());
    comm->routeAddress = 0;
    return end == Probing::Finished;
}

void DevServerBus485::resumeDiscovery(DevMultiComm *comm, const std::atomic<quint8> *stop)
{
    if (m_next > m_last)
        return;
    // The comm's last exchange is the master's own step, just made. Without
    // a reply the master is silent: nothing is probed, and the probes it left
    // unanswered are made again once it answers.
    if (comm->lastFailure() == DevMultiComm::FailNoReply) {
        m_next -= m_silent;
        m_silent = 0;
        return;
    }
    if (m_paused)
        m_logger->writeInfo("%s, discovery taken up again at address %d.", qUtf8Printable(m_path), m_next);
    m_paused = false;
    probeOn(comm, stop, ResumedProbesPerStep, false);
}

void DevServerBus485::noteResult(Slave &slave, const DevMultiComm *comm, int result)
{
    const int address = slave.driver->getBusAddress();
    if (result == DevDriver::PollFailed || result == DevDriver::PollClosed) {
        const QString why = failureText(comm);
        if (!why.isEmpty() && (!slave.lastNote.isValid() || slave.lastNote.elapsed() >= NoteIntervalMsecs)) {
            slave.lastNote.restart();
            m_logger->writeWarning("%s, address %3d: %s.", qUtf8Printable(m_path), address, qUtf8Printable(why));
        }
        if (!slave.failing)
            m_logger->writeWarning("%s, device suspended: %s, address: %3d", qUtf8Printable(m_path),
                                   qUtf8Printable(slave.driver->getName()), address);
        slave.failing = true;
        return;
    }
    if (slave.failing)
        m_logger->writeInfo("%s, device answers again: %s, address: %3d", qUtf8Printable(m_path),
                            qUtf8Printable(slave.driver->getName()), address);
    slave.failing = false;
}

int DevServerBus485::pollNext(DevMultiComm *comm, const std::atomic<quint8> *stop)
{
    if (stopped(stop))
        return 0;
    resumeDiscovery(comm, stop);
    if (stopped(stop) || m_slaves.isEmpty())
        return 0;
    if (m_index >= m_slaves.size())
        m_index = 0;
    Slave &slave = m_slaves[m_index];
    m_index = (m_index + 1) % int(m_slaves.size());
    // Work handed to the slave from other threads runs at its turn, suspended or not.
    slave.driver->runJobs();
    if (slave.driver->isSuspended())
        return 0;
    int result = 0;
    {
        Route route(comm, slave.driver->getBusAddress());
        result = slave.driver->poll(comm);
    }
    if (result == DevDriver::PollFailed || result == DevDriver::PollClosed)
        slave.driver->suspend();
    noteResult(slave, comm, result);
    return result;
}

bool DevServerBus485::close(DevMultiComm *comm)
{
    Q_UNUSED(comm)
    m_logger->writeInfo("%s, stop and closing devices.", qUtf8Printable(m_path));
    while (!m_slaves.isEmpty()) {
        const Slave slave = m_slaves.takeFirst();
        m_logger->writeInfo("%s, device closed: %s, id:%d", qUtf8Printable(m_path),
                            qUtf8Printable(slave.driver->getName()), 0);
        slave.driver->setStatusClosed();
        release(slave);
    }
    m_index = 0;
    return true;
}
