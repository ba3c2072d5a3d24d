/*
 * Implements the base board driver shared by every model. Construction reads the pack-test flags
 * and the pause after each exchange from the configuration and makes sure the devices folder
 * exists. A model's poll runs pollStates: beginPoll refreshes the monitoring figures once a
 * second, pollIdentify walks identify and the pack test, and the model's steps use readChecked,
 * writeChecked, readSettings and writeBack. Every exchange ends in stepCheck, which keeps the
 * exchange and failure counts that updateMonitoring reports. Work from other threads goes through
 * the job queue, which runJobs drains; row actions and runOnGuiThread reach the GUI thread by
 * queued calls.
 */
#include "service/devices/DevDriver.h"

#include "common/AppPaths.h"
#include "common/Config.h"
#include "common/ConfigCheck.h"
#include "common/LogText.h"
#include "common/Logger.h"
#include "service/core/TreeNode.h"
#include "service/devices/DevBoardHandle.h"
#include "service/devices/DevEval.h"
#include "service/devices/DevMultiComm.h"
#include "service/devices/DevSettingsBlock.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QWaitCondition>

#include <cstring>

// The identity is copied only when one is given; otherwise the default PackInfo stays.
DevDriver::DevDriver(TreeNode *node, const PackInfo *identity, QObject *parent)
    : QObject(parent), config(Config::instance()), logger(Logger::instance()), node(node),
      m_jobs(std::make_shared<DevJobQueue>())
{
    if (identity)
        this->identity = *identity;
    m_jobs->setOwnerThread(QThread::currentThread());

    // stepCheck pauses this many milliseconds after each good exchange; 0 turns the pause off.
    eventsMsecs =
        quint16(ConfigCheck::number(QStringLiteral("DevDriver"), QStringLiteral("DevDriver.EventsMsecs"), 1, 0, 65535));
    const int enable = config->getInt(QStringLiteral("packTest.flags.enable"), 0);
    const int onlyPackTest = config->getInt(QStringLiteral("packTest.flags.only_pack_test"), 0);
    const int ignoreDelays = config->getInt(QStringLiteral("packTest.flags.ignore_delays"), 0);
    // Only the low bit of each setting counts: bit 0 enables the test, bit 1 makes it the only
    // test, bit 2 carries ignore_delays. For example, enable=1, only_pack_test=1, ignore_delays=0
    // gives 0x03; a setting of 2 counts as 0.
    m_packTest[0] = quint8((enable & 1) | ((onlyPackTest & 1) << 1) | ((ignoreDelays & 1) << 2));
    // Byte 2 carries the low byte of the tag; bytes from PackTestPattern on are filled by each
    // packTest pass.
    m_packTest[2] = quint8(config->getInt(QStringLiteral("packTest.tag"), 0) & 0xFF);

    // updateMonitoring reports only after 1000 ms on this timer, so the first report comes a
    // second after construction.
    monitorTimer.start();
    activeMsecs = 0;

    // The trailing slash lets configFilePath join folder and file by plain concatenation.
    devicesFolder = AppPaths::devicesDir() + QLatin1Char('/');
    QDir().mkpath(devicesFolder);
}

DevDriver::~DevDriver()
{
    m_jobs->close();
}

// Models override this; the base has nothing to poll.
int DevDriver::poll(DevMultiComm *)
{
    return PollNothing;
}

void DevDriver::slotAction(quint8 action)
{
    // Windows only where there is a GUI (the service, not a console program).
    const QCoreApplication *app = QCoreApplication::instance();
    // A guarded copy lets the queued call see whether the handle was deleted before it runs.
    QPointer<DevBoardHandle> handle = m_handle;
    // No window without a handle, without an application, or when the application is a console
    // QCoreApplication.
    if (!handle || !app || !app->inherits("QApplication"))
        return;
    // The opener is asked here, on the board's thread, so it may carry data read there.
    const WindowOpener open = windowOpener();
    if (!open)
        return;
    // Queued on the handle's thread; the call returns at once without waiting for the window.
    QMetaObject::invokeMethod(
        handle, [handle, action, open] {
            if (handle)
                open(handle, action);
        },
        Qt::QueuedConnection);
}

void DevDriver::slotNodeTag(const QString &value)
{
    if (node)
        node->setTag(value);
}

int DevDriver::runJobs()
{
    return m_jobs->drain();
}

bool DevDriver::runOnGuiThread(std::function<void()> job)
{
    QCoreApplication *app = QCoreApplication::instance();
    // An empty job is refused before any posting.
    if (!job)
        return false;
    // Already on the GUI thread, or with no application: runs at once, since waiting for a queued
    // call to this same thread would never end.
    if (!app || QThread::currentThread() == app->thread()) {
        job();
        return true;
    }
    struct Ticket
    {
        QMutex mutex; // guards done
        QWaitCondition changed;
        bool done = false;
    };
    // Shared with the queued call, so the ticket stays valid when this call returns false on a
    // stop and the job runs later.
    auto ticket = std::make_shared<Ticket>();
    QMetaObject::invokeMethod(
        app,
        [job = std::move(job), ticket] {
            job();
            QMutexLocker lock(&ticket->mutex);
            ticket->done = true;
            ticket->changed.wakeAll();
        },
        Qt::QueuedConnection);
    QMutexLocker lock(&ticket->mutex);
    // The 10 ms timed wait releases the mutex and lets a stop request be seen; the loop also
    // absorbs spurious wakeups.
    while (!ticket->done) {
        if (stopRequested())
            return false;
        ticket->changed.wait(&ticket->mutex, 10);
    }
    return true;
}

void DevDriver::sleepUnlessStopped(int msecs, const std::atomic<quint8> *stop)
{
    constexpr int Slice = 20;
    if (msecs <= 0)
        return;
    // Short waits are one sleep with no stop check.
    if (msecs <= Slice) {
        QThread::msleep(ulong(msecs));
        return;
    }
    QElapsedTimer timer;
    timer.start();
    // For example, 50 ms sleeps 20, 20, then 10 ms, checking the stop flag before each slice, so a
    // stop ends the wait within about 20 ms.
    for (;;) {
        const qint64 left = msecs - timer.elapsed();
        if (left <= 0 || (stop && stop->load() != 0))
            return;
        QThread::msleep(ulong(qMin<qint64>(left, Slice)));
    }
}

bool DevDriver::identify(DevMultiComm *comm)
{
    char byte = 0;
    if (!comm || !comm->read(1, &byte, 1))
        return false;
    // The byte is kept even when it is not the expected answer; a null comm or failed read leaves
    // presence unchanged.
    presence = quint8(byte);
    return presence == PresenceAnswer;
}

bool DevDriver::packTest(DevMultiComm *comm)
{
    if (!comm)
        return false;
    // Fills the 55 pattern bytes with k, k+1, ..., wrapping at 256.
    const quint8 k = packTestPass;
    for (int i = 0; i < PackTestSize - PackTestPattern; ++i)
        m_packTest[PackTestPattern + i] = quint8(k + i);
    if (!comm->write(5, m_packTest, PackTestSize))
        return false;
    // The reply is read into the same buffer the request was sent from.
    if (!comm->read(6, reinterpret_cast<char *>(m_packTest), PackTestSize))
        return false;
    // The pass advances only after a full exchange; a failed write or read retries with the same
    // k.
    packTestPass = quint8(k + 1);
    // Each byte must come back one higher: with k=0x10 the board is sent 0x10, 0x11, ... and must
    // return 0x11, 0x12, ...; the next pass starts at 0x11.
    for (int i = 0; i < PackTestSize - PackTestPattern; ++i)
        if (m_packTest[PackTestPattern + i] != quint8(k + 1 + i))
            return false;
    return true;
}

void DevDriver::offerRowActions(bool locked)
{
    if (!node)
        return;
    node->configFlag = 1;
    node->editFlag = 1;
    node->infoFlag = 1;
    node->lockFlag = locked ? 1 : 0;
}

void DevDriver::beginPoll(DevMultiComm *comm, bool commSizes)
{
    // Passing a null comm keeps the model's own largest frame sizes in the monitoring block.
    updateMonitoring(commSizes ? comm : nullptr);
    if (comm)
        comm->setByteCounter(&ioBytes);
}

void DevDriver::keepSettingsBlocks(DevSettingsBytes *ethLocal, DevSettingsBytes *ethRemote, DevSettingsBytes *userTag,
                                   DevSettingsBytes *rs485)
{
    m_ethLocal = ethLocal;
    m_ethRemote = ethRemote;
    m_userTag = userTag;
    m_rs485 = rs485;
}

namespace {

// A block the model does not keep reads as an empty array.
QByteArray bytesOf(const DevSettingsBytes *block)
{
    return block ? block->toByteArray() : QByteArray();
}

// Writing to a block the model does not keep does nothing.
void replaceIn(DevSettingsBytes *block, const QByteArray &bytes)
{
    if (block)
        block->replace(bytes);
}

} // namespace

QByteArray DevDriver::ethLocalBlock() const { return bytesOf(m_ethLocal); }
QByteArray DevDriver::ethRemoteBlock() const { return bytesOf(m_ethRemote); }
QByteArray DevDriver::userTagBlock() const { return bytesOf(m_userTag); }
void DevDriver::setEthLocalBlock(const QByteArray &block) { replaceIn(m_ethLocal, block); }
void DevDriver::setEthRemoteBlock(const QByteArray &block) { replaceIn(m_ethRemote, block); }
void DevDriver::setUserTagBlock(const QByteArray &block) { replaceIn(m_userTag, block); }

QByteArray DevDriver::settingsBlock(SettingsBlockKind which) const
{
    // The array follows SettingsBlockKind's order, so `which` must be one of its four values.
    const DevSettingsBytes *blocks[] = {m_ethLocal, m_ethRemote, m_userTag, m_rs485};
    return bytesOf(blocks[which]);
}

void DevDriver::setSettingsBlock(SettingsBlockKind which, const QByteArray &block)
{
    DevSettingsBytes *blocks[] = {m_ethLocal, m_ethRemote, m_userTag, m_rs485};
    replaceIn(blocks[which], block);
}

bool DevDriver::isSettingsBlockKnown(SettingsBlockKind which) const
{
    const DevSettingsBytes *blocks[] = {m_ethLocal, m_ethRemote, m_userTag, m_rs485};
    // An absent block is never known.
    return blocks[which] && blocks[which]->known;
}

void DevDriver::updateMonitoring(DevMultiComm *comm)
{
    // At most one report a second: a call at 400 ms returns; one at 1003 ms reports and restarts
    // the timer.
    const qint64 elapsed = monitorTimer.elapsed();
    if (elapsed < 1000)
        return;
    if (node) {
        if (comm) {
            monitor.block().txSize = comm->largestWriteLength;
            monitor.block().rxSize = comm->largestReadLength;
        }
        // exchanges counts only since the last report, so it is the rate for about a second,
        // clamped to 65535; failures and ioBytes are totals.
        monitor.setRate(quint16(qBound(0, exchanges, 65535)));
        node->setRxTx(exchanges);
        node->setIO(ioBytes);
        node->setFail(failures);
        activeMsecs += elapsed;
        node->setActive(quint64(activeMsecs));
    }
    // The count restarts even without a row, so a later row never sees an old window's count.
    exchanges = 0;
    monitorTimer.restart();
}

void DevDriver::setStatusOk()
{
    // The state numbers match PollDone, PollNoChange, PollFailed and PollClosed: 1, 2, 3 and 4.
    monitor.setState(1);
}

void DevDriver::setStatusNoChange()
{
    monitor.setState(2);
}

void DevDriver::setStatusFailure()
{
    monitor.setState(3);
}

void DevDriver::setStatusClosed()
{
    monitor.setState(4);
}

void DevDriver::suspend()
{
    suspended = true;
    suspendTimer.restart();
}

// The suspension ends by itself: suspended at t, it answers true at t+1500 ms and false, clearing
// the flag, from t+2000 ms.
bool DevDriver::isSuspended()
{
    if (!suspended)
        return false;
    if (suspendTimer.elapsed() < 2000)
        return true;
    suspended = false;
    return false;
}

bool DevDriver::stepCheck(bool ok, int step, DevEval *eval)
{
    if (ok) {
        if (eventsMsecs != 0)
            pause(eventsMsecs);
        exchanges += 1;
        return true;
    }
    logger->writeError("%s at:%d", qUtf8Printable(name), step);
    stepFailed(eval);
    return false;
}

void DevDriver::stepFailed(DevEval *eval)
{
    if (eval)
        eval->onDeviceFailure();
    failures += 1;
}

int DevDriver::pollIdentify(DevMultiComm *comm, int &state, int next, DevEval *eval)
{
    // State 1: identify; a failure leaves the state at 1 so the next step tries again.
    if (state == 1) {
        if (!stepCheck(identify(comm), 0, eval))
            return PollFailed;
        // With the pack test disabled the model goes straight to `next`.
        state = isPackTestEnabled() ? 2 : next;
        return PollDone;
    }
    if (!stepCheck(packTest(comm), 1, eval))
        return PollFailed;
    // While the pack test is the only test, the state stays 2 and every step repeats it.
    if (!isOnlyPackTest())
        state = next;
    return PollDone;
}

bool DevDriver::readChecked(DevMultiComm *comm, quint8 command, void *block, int size, int step, DevEval *eval)
{
    // A null comm counts as a failed step; size is cut to 16 bits.
    return stepCheck(comm && comm->read(command, static_cast<char *>(block), quint16(size)), step, eval);
}

bool DevDriver::writeChecked(DevMultiComm *comm, quint8 command, const void *block, int size, int step, DevEval *eval)
{
    return stepCheck(comm && comm->write(command, block, quint16(size)), step, eval);
}

bool DevDriver::readSettings(DevMultiComm *comm, quint8 command, DevSettingsBytes &block, int step, DevEval *eval)
{
    // The read goes to a scratch buffer so a failed read leaves the block untouched.
    QByteArray read(block.size(), '\0');
    if (!readChecked(comm, command, read.data(), block.size(), step, eval))
        return false;
    block.takeRead(read.constData());
    return true;
}

int DevDriver::writeBack(DevMultiComm *comm, std::initializer_list<WriteBack> blocks, DevEval *eval)
{
    // A -1 return stops at that block; it and those after it stay marked for the next steps.
    int written = 0;
    for (const WriteBack &b : blocks) {
        DevSettingsBytes &block = b.block;
        if (!block.changed)
            continue;
        if (!b.present) {
            block.changed = false;
            continue;
        }
        switch (writeBlock(comm, b, eval)) {
        case BlockTaken:
            written += 1;
            break;
        case BlockRefused:
            break;
        case BlockFailed:
            return -1;
        }
    }
    return written;
}

DevDriver::BlockWrite DevDriver::writeBlock(DevMultiComm *comm, const WriteBack &b, DevEval *eval)
{
    DevSettingsBytes &block = b.block;
    if (comm && comm->write(b.command, block.constData(), quint16(block.size()))) {
        stepCheck(true, b.step, eval);
        block.changed = false;
        block.refusals = 0;
        return BlockTaken;
    }
    // A refusal is an answer: the board is there, and the block goes out again
    // at the next steps without costing the connection a failed step.
    const DevMultiComm::Failure why = comm ? comm->lastFailure() : DevMultiComm::FailNoReply;
    // Counts every failed write, not only refusals. With WriteBackTries 3, refusals 1 and 2 count
    // as good steps; the third failed try drops the block.
    block.refusals = quint8(block.refusals + 1);
    const bool last = block.refusals >= WriteBackTries;
    if (!last && why == DevMultiComm::FailRefused) {
        stepCheck(true, b.step, eval);
        return BlockRefused;
    }
    // A last refusal counts as a failure without the "at:" line, since dropBlock logs its own.
    if (why == DevMultiComm::FailRefused)
        stepFailed(eval);
    else
        stepCheck(false, b.step, eval);
    if (last)
        dropBlock(block, b.command, why);
    return BlockFailed;
}

void DevDriver::dropBlock(DevSettingsBytes &block, quint8 command, int why)
{
    block.changed = false;
    block.refusals = 0;
    // Any failure that is neither a refusal nor no reply is reported as a malformed answer.
    const char *reason = why == DevMultiComm::FailRefused  ? "the board refused it"
                         : why == DevMultiComm::FailNoReply ? "the board did not answer"
                                                            : "the board's answer was malformed";
    const QString board =
        m_serial.isEmpty() ? name : QStringLiteral("%1 \"%2\"").arg(name, LogText::quoted(m_serial));
    logger->writeError("%s, %s block not written after %d tries: %s", qUtf8Printable(board),
                       qUtf8Printable(blockName(block, command)), WriteBackTries, reason);
}

QString DevDriver::blockName(const DevSettingsBytes &block, quint8 command) const
{
    // The block is found by address among the kept blocks; any other is named by its command.
    if (&block == m_ethLocal)
        return QStringLiteral("local network");
    if (&block == m_ethRemote)
        return QStringLiteral("remote endpoint");
    if (&block == m_userTag)
        return QStringLiteral("user tag");
    if (&block == m_rs485)
        return QStringLiteral("RS-485");
    return QStringLiteral("command %1").arg(command);
}

QString DevDriver::fileSafeSerial(const QString &serial)
{
    // For example, "AB/12 x" gives "AB_12_x"; an empty serial stays empty.
    if (serial == QLatin1String(".") || serial == QLatin1String(".."))
        return QString();
    QString safe;
    safe.reserve(serial.size());
    for (const QChar c : serial) {
        const char16_t u = c.unicode();
        const bool keep = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '.' ||
                          u == '_' || u == '-';
        safe.append(keep ? c : QChar(u'_'));
    }
    return safe;
}

QString DevDriver::fieldText(const char *field, int size)
{
    if (!field || size <= 0)
        return QString();
    // Text ends at the first NUL; for example, "ABC\0..." in a 13-byte field gives "ABC", and no
    // NUL gives all 13 bytes.
    const void *nul = std::memchr(field, 0, size_t(size));
    const int length = nul ? int(static_cast<const char *>(nul) - field) : size;
    return QString::fromUtf8(field, length);
}

QString DevDriver::deviceInfoText(const quint8 *block, DeviceInfoText which)
{
    struct Field
    {
        int at;
        int size;
    };
    // Offsets and sizes of the UUID, firmware date and serial in DeviceInfoText's order; 13+11+12
    // is DeviceInfoSize.
    static constexpr Field Fields[] = {{0, 13}, {13, 11}, {24, 12}};
    return fieldText(reinterpret_cast<const char *>(block) + Fields[which].at, Fields[which].size);
}

bool DevDriver::setConfigFile(const QString &serial)
{
    // Kept even when refused, so log lines still show the serial as given.
    m_serial = serial;
    const QString safe = fileSafeSerial(serial);
    const QString file = QStringLiteral("%1_%2.json").arg(name, safe);
    const QString folder = QDir::cleanPath(QFileInfo(devicesFolder).absoluteFilePath());
    const QString path = QDir::cleanPath(QDir(folder).absoluteFilePath(file));
    // The path must sit directly in the folder; a model name with separators or ".." fails this
    // check as well as the serial.
    const bool inside = path.startsWith(folder + QLatin1Char('/')) && !path.mid(folder.size() + 1).contains(u'/');
    // An empty serial is accepted as "<name>_.json"; a non-empty serial that maps to empty ("." or
    // "..") is refused.
    if (inside && (!safe.isEmpty() || serial.isEmpty())) {
        configFileName = file;
        return true;
    }
    configFileName.clear();
    logger->writeWarning("%s, serial number refused as a file name: \"%s\"", qUtf8Printable(name),
                         qUtf8Printable(safe.isEmpty() ? serial : safe));
    return false;
}

void DevDriver::attach(DevEval *eval, const QString &tag, const QString &serial)
{
    if (node)
        node->setTag(tag);
    // `eval` must not be null; it is used without a check.
    emit eval->signalNodeTag(tag);
    // A refused serial leaves the evaluator's own settings path in place.
    if (setConfigFile(serial))
        eval->setConfigPath(configFilePath());
    eval->loadScripts();
    eval->onDeviceAttach();
}

QString DevDriver::configFilePath() const
{
    return configFileName.isEmpty() ? QString() : devicesFolder + configFileName;
}

void DevDriver::registerMonitor(DevMultiComm *comm, const QString &word, const QString &version,
                                const QString &serial, const QString &tag)
{
    // Without a comm the link kind is reported as 0.
    monitor.registerVar(1, comm ? comm->linkKind() : 0, QStringLiteral("Velmora"), word, version, serial, tag);
}
