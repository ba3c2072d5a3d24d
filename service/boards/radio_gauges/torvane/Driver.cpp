#include "service/boards/radio_gauges/torvane/Driver.h"

#include "service/core/TreeNode.h"
#include "service/devices/DevModelTable.h"
#include "service/devices/DevMultiComm.h"

#include <QMetaObject>

#include <algorithm>
#include <cstring>

namespace DevTorvane_v4_00 {

namespace {

enum Command : quint8 {
    CmdLocalRead = 21, CmdLocalWrite = 22, CmdRemoteRead = 23, CmdRemoteWrite = 24, CmdIdentity = 25,
    CmdTagRead = 26, CmdTagWrite = 27, CmdDisplays = 30, CmdPanel = 31, CmdInputs = 32,
};

// The texts of the identity block: UUID, firmware date, serial.
constexpr int UuidOffset = 0;
constexpr int UuidSize = 13;
constexpr int DateOffset = 13;
constexpr int DateSize = 11;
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
    name = QStringLiteral("Torvane v4.00");
    if (node) {
        node->configFlag = 1;
        node->editFlag = 1;
        node->infoFlag = 1;
        node->lockFlag = 0;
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
    DevModelTable::registerFactory(BoardModelTorvane, &Driver::make);
}

DevDriver *Driver::make(TreeNode *node, const PackInfo *identity)
{
    return new Driver(node, identity);
}

void Driver::slotAction(quint8 action)
{
    // The configuration window joins with the board windows.
    Q_UNUSED(action)
}

bool Driver::checkStep(bool ok, quint16 step)
{
    return stepCheck(ok, step, m_eval);
}

QString Driver::uuid() const
{
    return fieldText(reinterpret_cast<const char *>(m_identity) + UuidOffset, UuidSize);
}

QString Driver::firmwareDate() const
{
    return fieldText(reinterpret_cast<const char *>(m_identity) + DateOffset, DateSize);
}

QString Driver::serial() const
{
    return fieldText(reinterpret_cast<const char *>(m_identity) + SerialOffset, IdentitySize - SerialOffset);
}

QString Driver::userTag() const
{
    return fieldText(reinterpret_cast<const char *>(m_userTag), UserTagSize);
}

QByteArray Driver::ethLocalBlock() const { return bytesOf(m_ethLocal, EthLocalSize); }
QByteArray Driver::ethRemoteBlock() const { return bytesOf(m_ethRemote, EthRemoteSize); }
QByteArray Driver::userTagBlock() const { return bytesOf(m_userTag, UserTagSize); }

void Driver::setEthLocalBlock(const QByteArray &block)
{
    assign(m_ethLocal, EthLocalSize, block);
    m_ethLocalPending = true;
}

void Driver::setEthRemoteBlock(const QByteArray &block)
{
    assign(m_ethRemote, EthRemoteSize, block);
    m_ethRemotePending = true;
}

void Driver::setUserTagBlock(const QByteArray &block)
{
    assign(m_userTag, UserTagSize, block);
    m_tagUserPending = true;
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
    case StateRunning:
        return stepRunning(comm);
    default:
        return PollNothing;
    }
}

int Driver::stepSettings(DevMultiComm *comm)
{
    if (!checkStep(readInto(comm, CmdLocalRead, m_ethLocal, EthLocalSize), 2)
        || !checkStep(readInto(comm, CmdRemoteRead, m_ethRemote, EthRemoteSize), 3)
        || !checkStep(readInto(comm, CmdIdentity, m_identity, IdentitySize), 4)
        || !checkStep(readInto(comm, CmdTagRead, m_userTag, UserTagSize), 5))
        return PollFailed;
    const QString tag = userTag();
    if (node)
        node->setTag(tag);
    emit m_eval->signalNodeTag(tag);
    const QString serialText = serial();
    if (setConfigFile(serialText))
        m_eval->setConfigPath(configFilePath());
    m_eval->loadScripts();
    m_eval->onDeviceAttach();
    registerMonitor(comm, QStringLiteral("Torvane"), QStringLiteral("4.00"), serialText, tag);
    m_state = StateRunning;
    return PollDone;
}

int Driver::stepRunning(DevMultiComm *comm)
{
    Eval &e = *m_eval;
    e.onDeviceRunning();

    // A frame counts as sent only once the board took it, so a refused one
    // goes out again on the next cycle.
    if (e.buildDisplayFrame(m_lastDisplay)) {
        if (!checkStep(writeFrom(comm, CmdDisplays, e.displayFrame(), DisplayFrameSize), 6))
            return PollFailed;
        std::memcpy(m_lastDisplay, e.displayFrame(), DisplayFrameSize);
    }
    if (e.buildPanelFrame(m_lastPanel)) {
        if (!checkStep(writeFrom(comm, CmdPanel, e.panelFrame(), PanelFrameSize), 7))
            return PollFailed;
        std::memcpy(m_lastPanel, e.panelFrame(), PanelFrameSize);
    }
    if (!checkStep(readInto(comm, CmdInputs, m_report, ReportSize), 8))
        return PollFailed;
    e.decodeInputs(m_report);

    struct WriteBack
    {
        bool &pending;
        quint8 command;
        const quint8 *block;
        int size;
        quint16 step;
    };
    const WriteBack writeBacks[] = {
        {m_ethLocalPending, CmdLocalWrite, m_ethLocal, EthLocalSize, 9},
        {m_ethRemotePending, CmdRemoteWrite, m_ethRemote, EthRemoteSize, 10},
        {m_tagUserPending, CmdTagWrite, m_userTag, UserTagSize, 11},
    };
    bool wrote = false;
    for (const WriteBack &w : writeBacks) {
        if (!w.pending)
            continue;
        w.pending = false;
        if (!checkStep(writeFrom(comm, w.command, w.block, w.size), w.step))
            return PollFailed;
        wrote = true;
    }
    if (!wrote)
        return PollNothing;
    // The board may have changed what it reports: read every block again.
    m_state = StateSettings;
    return PollDone;
}

} // namespace DevTorvane_v4_00
