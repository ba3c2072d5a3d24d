/*
 * Walks an emulated board through fixed poll steps, one step per poll call. It keeps the last
 * driver built, its job queue and the serial it read in statics behind one mutex, so tests on
 * other threads can find them. Step 1 identifies the board and step 2 runs the pack test when that
 * is enabled. Step 3 reads the four blocks, takes the serial and tag, loads the configuration and
 * registers monitoring; from then on step 4 reads the local block. When stepCheck fails, poll
 * returns PollFailed and m_state stays as it was.
 */
#include "TestBoardDriver.h"

#include "service/devices/DevMultiComm.h"

std::atomic<int> TestBoardDriver::live{0};
QMutex TestBoardDriver::s_mutex;
// A weak pointer, so the statics do not keep a queue alive; lastQueue gives null once the queue is
// gone.
std::weak_ptr<DevJobQueue> TestBoardDriver::s_lastQueue;
QString TestBoardDriver::s_lastSerial;
TestBoardDriver *TestBoardDriver::s_lastDriver = nullptr;

TestBoardDriver::TestBoardDriver(TreeNode *node, const PackInfo *identity) : DevDriver(node, identity)
{
    name = QLatin1String(Name);
    m_eval = new TestBoardEval();
    m_eval->setParent(this);
    connect(m_eval, &DevEval::signalNodeTag, this, &TestBoardDriver::slotNodeTag);
    live += 1;
    QMutexLocker lock(&s_mutex);
    s_lastQueue = jobQueue();
    s_lastDriver = this;
}

TestBoardDriver::~TestBoardDriver()
{
    m_eval->onDeviceDetach();
    delete m_eval;
    live -= 1;
    QMutexLocker lock(&s_mutex);
    // Cleared only if this is still the newest driver, so an older driver destroyed later does not
    // clear a newer one.
    if (s_lastDriver == this)
        s_lastDriver = nullptr;
}

TestBoardDriver *TestBoardDriver::lastDriver()
{
    QMutexLocker lock(&s_mutex);
    return s_lastDriver;
}

std::shared_ptr<DevJobQueue> TestBoardDriver::lastQueue()
{
    QMutexLocker lock(&s_mutex);
    return s_lastQueue.lock();
}

QString TestBoardDriver::lastSerial()
{
    QMutexLocker lock(&s_mutex);
    return s_lastSerial;
}

int TestBoardDriver::poll(DevMultiComm *comm)
{
    updateMonitoring(comm);
    comm->setByteCounter(&ioBytes);
    switch (m_state) {
    case 1:
        if (!stepCheck(identify(comm), 0, m_eval))
            return PollFailed;
        // Goes to 2 when the pack test is enabled and to 3 otherwise.
        m_state = isPackTestEnabled() ? 2 : 3;
        return PollDone;
    case 2:
        if (!stepCheck(packTest(comm), 1, m_eval))
            return PollFailed;
        // Stays at 2 only while the pack test is enabled and set to run alone.
        if (!isPackTestEnabled() || !isOnlyPackTest())
            m_state = 3;
        return PollDone;
    case 3: {
        if (!stepCheck(comm->read(21, m_local, sizeof m_local), 2, m_eval))
            return PollFailed;
        if (!stepCheck(comm->read(23, m_remote, sizeof m_remote), 3, m_eval))
            return PollFailed;
        if (!stepCheck(comm->read(25, m_info, sizeof m_info), 4, m_eval))
            return PollFailed;
        if (!stepCheck(comm->read(26, m_tag, sizeof m_tag), 5, m_eval))
            return PollFailed;
        // The serial is bytes 24 to 35 of the 36-byte information block; the tag is the first 32
        // of the tag block's 58 bytes.
        const QString serial = fieldText(m_info + 24, 12);
        const QString tag = fieldText(m_tag, 32);
        {
            QMutexLocker lock(&s_mutex);
            s_lastSerial = serial;
        }
        // The scripts are loaded and the configuration saved only when a configuration file could
        // be set for this serial.
        if (setConfigFile(serial)) {
            m_eval->setConfigPath(configFilePath());
            m_eval->loadScripts();
            m_eval->saveConfig();
        }
        registerMonitor(comm, QStringLiteral("TestBoard"), QStringLiteral("1.00"), serial, tag);
        emit m_eval->signalNodeTag(tag);
        m_eval->onDeviceAttach();
        m_state = 4;
        return PollDone;
    }
    case 4:
        m_eval->onDeviceRunning();
        if (!stepCheck(comm->read(21, m_local, sizeof m_local), 6, m_eval))
            return PollFailed;
        return PollDone;
    default:
        return PollNothing;
    }
}
