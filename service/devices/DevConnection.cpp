/*
 * Runs one board connection: it owns the comm link, the tree node and board handle shown to
 * windows, and the driver found for the board. The driver comes from identifyByExchange, which
 * reads a presence byte and then the identity bytes, or from identifyFrom with a known identity;
 * both end in createDriver. opened labels the node and, when the board is a bus, starts a bus
 * master over the same link. Each step then runs the driver's jobs and poll, turns the result into
 * the driver's status, spends or refills the failure budget, polls one bus slave and pauses. close
 * takes it all down.
 */
#include "service/devices/DevConnection.h"

#include "common/ConfigCheck.h"
#include "common/Logger.h"
#include "platform/TestHooks.h"
#include "service/core/TreeNode.h"
#include "service/devices/DevBoardHandle.h"
#include "service/devices/DevDriver.h"
#include "service/devices/DevMultiComm.h"
#include "service/devices/DevServerBus485.h"

namespace {
constexpr int RetryPauseMsecs = 100;
constexpr int SlaveFailurePauseMsecs = 250;
// Dropped replies are summed and logged at most once per this span.
constexpr qint64 DroppedLineMsecs = 10000;
} // namespace

DevConnection::DevConnection(const QString &pathName, TreeNode *serverRow, quint32 id,
                             DevModelTable::Transport transport, quint8 retryLimit, bool refill)
    : m_path(pathName), m_logger(Logger::instance()), m_id(id), m_transport(transport), m_comm(new DevMultiComm()),
      m_retryLimit(retryLimit), m_retry(retryLimit), m_refill(refill)
{
    m_logger->writeTrace("%s, create.", qUtf8Printable(m_path));
    m_node = new TreeNode(serverRow);
    m_node->setIcon(QStringLiteral("://FeatherIcons/share-2.svg"));
    m_node->setItem(QStringLiteral("-- Detect device --"));
    m_handle = new DevBoardHandle(m_node);
    QObject::connect(m_node, &TreeNode::signalAction, m_handle, &DevBoardHandle::slotAction);
    // Falls back to 1 ms within 0..65535; 0 makes step skip its closing pause.
    m_delay = quint16(ConfigCheck::number(m_path, QStringLiteral("DevDriver.DelayMsecs"), 1, 0, 65535));
}

DevConnection::~DevConnection()
{
    close();
    delete m_node;
    m_logger->writeTrace("%s, destroy, id:%u.", qUtf8Printable(m_path), m_id);
}

bool DevConnection::createDriver()
{
    m_driver = DevModelTable::create(m_packInfo, m_transport, m_node, &m_bus);
    if (!m_driver)
        return false;
    m_driver->setStopFlag(m_stop);
    m_handle->attach(m_driver);
    m_logger->writeInfo("%s, device found: %s, id:%u", qUtf8Printable(m_path), qUtf8Printable(m_driver->getName()),
                        m_id);
    return true;
}

bool DevConnection::identifyByExchange()
{
    // Reset first so that a failed read leaves no stale state; create gets m_bus by address, and
    // opened starts a bus master only when it is true.
    m_bus = false;
    m_presence = 0;
    char presence = 0;
    if (!m_comm->read(1, &presence, 1))
        return false;
    m_presence = quint8(presence);
    if (m_presence != DevDriver::PresenceAnswer)
        return false;
    m_packInfo = PackInfo();
    char bytes[sizeof(PackInfo)] = {};
    if (!m_comm->read(2, bytes, sizeof bytes))
        return false;
    const auto u8 = [&bytes](int i) { return quint8(bytes[i]); };
    // Fields are little-endian: bytes 0x01 0x00 give protocol 1, the only one accepted below.
    m_packInfo.protocol = quint16(u8(0) | (u8(1) << 8));
    m_packInfo.modelId = quint16(u8(2) | (u8(3) << 8));
    m_packInfo.major = u8(4);
    m_packInfo.minor = u8(5);
    if (m_packInfo.protocol != 1)
        return false;
    return createDriver();
}

bool DevConnection::identifyFrom(const PackInfo &identity)
{
    m_bus = false;
    m_packInfo = identity;
    if (m_packInfo.protocol != 1)
        return false;
    return createDriver();
}

void DevConnection::opened(const QString &address)
{
    if (!m_driver)
        return;
    m_node->setItem(QStringLiteral("%1 #%2").arg(m_driver->getName()).arg(m_id));
    m_node->setState(2);
    m_node->setAddress(address);
    if (!m_bus)
        return;
    // Discovery shares the comm link and stop flag, so it ends early when a stop is asked.
    m_busMaster = std::make_unique<DevServerBus485>(m_path, m_node, m_handle);
    m_busMaster->discover(m_comm.get(), m_stop);
}

template <typename Poll> int DevConnection::guarded(Poll &&poll)
{
    // "DevServerSerialConn::run()" and so on: the connection class, last in the path.
    const QByteArray where = m_path.section(QLatin1Char('/'), -1).toUtf8() + "::run()";
    // A thrown value is logged fatal and the poll counts as PollNothing, which step's switch
    // ignores; as it is not PollFailed, the grace clears and a refilled budget is restored.
    try {
        return poll();
    } catch (int value) {
        m_logger->writeFatal("## Exception ## %s value '%d'.", where.constData(), value);
    } catch (char value) {
        m_logger->writeFatal("## Exception ## %s value '%s'.", where.constData(), QByteArray(1, value).constData());
    } catch (...) {
        m_logger->writeFatal("## Exception ## %s", where.constData());
    }
    return DevDriver::PollNothing;
}

bool DevConnection::step()
{
    if (!m_driver || stopRequested())
        return false;
    const int result = guarded([this] {
        // Jobs from windows run before the poll, so their changes apply to this cycle's exchange.
        m_driver->runJobs();
        return m_driver->poll(m_comm.get());
    });
    bool end = false;
    switch (result) {
    case DevDriver::PollDone:
        m_driver->setStatusOk();
        break;
    case DevDriver::PollNoChange:
        m_driver->setStatusNoChange();
        break;
    case DevDriver::PollFailed:
        end = endsAfterFailure();
        break;
    case DevDriver::PollClosed:
        m_driver->setStatusClosed();
        end = true;
        break;
    default:
        break;
    }
    if (result != DevDriver::PollFailed) {
        m_graced = false;
        if (m_refill)
            m_retry = m_retryLimit;
    }
    // Runs on every step, whatever the result, so drops are counted even on failure.
    logDroppedReplies();
    if (end || stopRequested())
        return false;
    if (m_busMaster) {
        // A failed slave only pauses the cycle; it never ends the connection.
        const int slave = guarded([this] { return m_busMaster->pollNext(m_comm.get(), m_stop); });
        if (slave == DevDriver::PollFailed)
            pause(TestHooks::scaledWait(SlaveFailurePauseMsecs));
    }
    if (m_delay != 0)
        pause(m_delay);
    return true;
}

bool DevConnection::endsAfterFailure()
{
    // With a limit of 3, the first three failures in a row return false and the fourth ends the
    // connection, unless grace applies; without refill, the budget is never restored, so failures
    // count over the connection's whole life.
    if (m_retry != 0) {
        if (m_refill)
            pause(TestHooks::scaledWait(RetryPauseMsecs));
        m_retry -= 1;
        return false;
    }
    // A reply that timed out may still come, and may carry steps the board
    // counts as delivered: one more step is there to take it (a refilled
    // budget gives its own).
    if (!m_refill && !m_graced && m_comm->owesReply()) {
        m_graced = true;
        return false;
    }
    m_driver->setStatusFailure();
    return true;
}

void DevConnection::logDroppedReplies()
{
    m_dropped += m_comm->takeDroppedReplies();
    // Only called from step, where the driver exists; until 10 s have passed since the last line,
    // the drops keep adding up.
    if (m_dropped == 0 || (m_droppedLine.isValid() && m_droppedLine.elapsed() < DroppedLineMsecs))
        return;
    m_droppedLine.start();
    m_logger->writeWarning("%s, %s: %d board replies dropped, no request asked for them, id:%u",
                           qUtf8Printable(m_path), qUtf8Printable(m_driver->getName()), m_dropped, m_id);
    m_dropped = 0;
}

void DevConnection::close()
{
    // The bus master closes through the comm link before that link is reset; a second close, as
    // the destructor makes, finds every member already gone.
    if (m_busMaster) {
        m_busMaster->close(m_comm.get());
        m_busMaster.reset();
    }
    if (m_driver) {
        m_logger->writeInfo("%s, device closed: %s, id:%u", qUtf8Printable(m_path),
                            qUtf8Printable(m_driver->getName()), m_id);
        m_driver->setStatusClosed();
        m_handle->detach();
        delete m_driver;
        m_driver = nullptr;
    }
    m_comm.reset();
}

void DevConnection::pause(int msecs) const
{
    // Returns early once the stop flag is set, so a stop is not held up by the pause.
    DevDriver::sleepUnlessStopped(msecs, m_stop);
}
