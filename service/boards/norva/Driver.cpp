#include "service/boards/norva/Driver.h"

#include "service/core/TreeNode.h"
#include "service/devices/DevModelTable.h"
#include "service/devices/DevMultiComm.h"

#include <QMetaObject>

#include <algorithm>
#include <cstring>

namespace DevNorva_v2_00 {

namespace {

// Commands of the settings blocks; the cycle's are the evaluator's kind table.
enum Command : quint8 {
    CmdLocalRead = 21, CmdLocalWrite = 22, CmdRemoteRead = 23, CmdRemoteWrite = 24, CmdIdentity = 25,
    CmdTagRead = 26, CmdTagWrite = 27,
};

constexpr int SerialOffset = 24;

bool readInto(DevMultiComm *comm, quint8 command, quint8 *buffer, int size)
{
    return comm && comm->read(command, reinterpret_cast<char *>(buffer), quint16(size));
}

bool writeFrom(DevMultiComm *comm, quint8 command, const quint8 *buffer, int size)
{
    return comm && comm->write(command, buffer, quint16(size));
}

void assign(quint8 *block, int size, const QByteArray &bytes)
{
    std::memset(block, 0, size_t(size));
    std::memcpy(block, bytes.constData(), size_t(std::min<qsizetype>(size, bytes.size())));
}

QByteArray bytesOf(const quint8 *block, int size)
{
    return QByteArray(reinterpret_cast<const char *>(block), size);
}

} // namespace

Driver::Driver(TreeNode *node, const PackInfo *identity, QObject *parent) : DevDriver(node, identity, parent)
{
    name = QStringLiteral("NORVA v2.00");
    if (node) {
        node->configFlag = 1;
        node->editFlag = 1;
        node->infoFlag = 1;
        node->lockFlag = 1;
    }
    m_eval = new Eval(this);
    connect(m_eval, &DevEval::signalNodeTag, this, &Driver::slotNodeTag);
}

Driver::~Driver()
{
    if (m_eval)
        m_eval->onDeviceDetach();
    // The window lives on the GUI thread, which may itself be waiting for this
    // connection to end: ask it to close without waiting.
    if (m_configWindow)
        QMetaObject::invokeMethod(m_configWindow.data(), "close", Qt::QueuedConnection);
}

void Driver::registerModel()
{
    DevModelTable::registerFactory(BoardModelNorva, &Driver::make);
    DevEval::registerExport(QStringLiteral("NORVA v2.00"), []() -> DevEval * { return new Eval(); });
}

DevDriver *Driver::make(TreeNode *node, const PackInfo *identity)
{
    return new Driver(node, identity);
}

void Driver::slotAction(quint8 action)
{
    // The configuration window joins with the Norva windows.
    Q_UNUSED(action)
}

bool Driver::checkStep(bool ok, quint16 step)
{
    return stepCheck(ok, step, m_eval);
}

QString Driver::serial() const
{
    return fieldText(reinterpret_cast<const char *>(m_identity) + SerialOffset, IdentitySize - SerialOffset);
}

QString Driver::userTag() const
{
    return fieldText(reinterpret_cast<const char *>(m_userTag), UserTagSize);
}

QByteArray Driver::identityBlock() const { return bytesOf(m_identity, IdentitySize); }
QByteArray Driver::ethLocalBlock() const { return bytesOf(m_ethLocal, EthLocalSize); }
QByteArray Driver::ethRemoteBlock() const { return bytesOf(m_ethRemote, EthRemoteSize); }
QByteArray Driver::userTagBlock() const { return bytesOf(m_userTag, UserTagSize); }

void Driver::setEthLocalBlock(const QByteArray &block)
{
    assign(m_ethLocal, EthLocalSize, block);
    m_ethLocalChanged = true;
}

void Driver::setEthRemoteBlock(const QByteArray &block)
{
    assign(m_ethRemote, EthRemoteSize, block);
    m_ethRemoteChanged = true;
}

void Driver::setUserTagBlock(const QByteArray &block)
{
    assign(m_userTag, UserTagSize, block);
    m_userTagChanged = true;
}

int Driver::poll(DevMultiComm *comm)
{
    updateMonitoring(comm);
    if (comm)
        comm->setByteCounter(&ioBytes);
    switch (m_state) {
    case StateIdentify:
        if (!checkStep(identify(comm), 0))
            return PollFailed;
        m_state = isPackTestEnabled() ? StatePackTest : StateSettings;
        return PollDone;
    case StatePackTest:
        if (!checkStep(packTest(comm), 1))
            return PollFailed;
        if (!isOnlyPackTest())
            m_state = StateSettings;
        return PollDone;
    case StateSettings:
        return stepSettings(comm);
    case StateCycle:
        return stepCycle(comm);
    default:
        return PollNothing;
    }
}

int Driver::stepSettings(DevMultiComm *comm)
{
    if (!checkStep(readInto(comm, CmdLocalRead, m_ethLocal, EthLocalSize), 2) ||
        !checkStep(readInto(comm, CmdRemoteRead, m_ethRemote, EthRemoteSize), 3) ||
        !checkStep(readInto(comm, CmdIdentity, m_identity, IdentitySize), 4) ||
        !checkStep(readInto(comm, CmdTagRead, m_userTag, UserTagSize), 5))
        return PollFailed;
    const QString tag = userTag();
    if (node)
        node->setTag(tag);
    emit m_eval->signalNodeTag(tag);

    const QString serialText = serial();
    // A serial that cannot name a file safely gives the board no device file.
    m_eval->setConfigPath(setConfigFile(serialText) ? configFilePath() : QString());
    m_eval->loadScripts();
    m_eval->onDeviceAttach();
    registerMonitor(comm, QStringLiteral("NORVA"), QStringLiteral("2.00"), serialText, tag);
    m_state = StateCycle;
    return PollDone;
}

int Driver::stepCycle(DevMultiComm *comm)
{
    m_eval->onDeviceRunning();
    // The frames of the controls, in the order of their kinds.
    if (!m_eval->exchange(comm, [this](bool ok, int step) { return checkStep(ok, quint16(step)); }))
        return PollFailed;

    struct WriteBack
    {
        bool &changed;
        quint8 command;
        const quint8 *block;
        int size;
        quint16 step;
    };
    const WriteBack writeBacks[] = {
        {m_ethLocalChanged, CmdLocalWrite, m_ethLocal, EthLocalSize, 11},
        {m_ethRemoteChanged, CmdRemoteWrite, m_ethRemote, EthRemoteSize, 12},
        {m_userTagChanged, CmdTagWrite, m_userTag, UserTagSize, 13},
    };
    bool written = false;
    for (const WriteBack &w : writeBacks) {
        if (!w.changed)
            continue;
        // Lowered first: a failed write waits for the next save.
        w.changed = false;
        if (!checkStep(writeFrom(comm, w.command, w.block, w.size), w.step))
            return PollFailed;
        written = true;
    }
    if (!written)
        return PollNothing;
    // Read every block back, reload the scripts and attach again.
    m_state = StateSettings;
    return PollDone;
}

} // namespace DevNorva_v2_00
