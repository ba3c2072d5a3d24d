#include "service/boards/radio_gauges/GaugeDriver.h"

#include "service/core/TreeNode.h"
#include "service/devices/DevMultiComm.h"

#include <QElapsedTimer>

#include <cstring>

namespace {

enum Command : quint8 {
    CmdRs485Read = 21, CmdRs485Write = 22, CmdInfo = 23, CmdTagRead = 24, CmdTagWrite = 25,
    CmdFrameRead = 30, CmdFrameWrite = 31,
};

// Step numbers of the "at:" log line.
enum Step : quint16 {
    StepIdentify = 0, StepPackTest = 1, StepRs485Read = 2, StepInfo = 3, StepTagRead = 4, StepFrameRead = 5,
    StepFrameWrite = 6, StepRs485Write = 7, StepTagWrite = 8,
};

constexpr int UuidOffset = 0;
constexpr int UuidSize = 13;
constexpr int DateOffset = 13;
constexpr int DateSize = 11;
constexpr int SerialOffset = 24;
constexpr int SerialSize = 12;
constexpr int WriteBackPauseMsecs = 100;
constexpr quint8 RowSubKindBus = 4;   // the gauge boards register as RS-485 boards on every transport

bool readInto(DevMultiComm *comm, quint8 command, quint8 *buffer, int size)
{
    return comm && comm->read(command, reinterpret_cast<char *>(buffer), quint16(size));
}

bool writeFrom(DevMultiComm *comm, quint8 command, const quint8 *buffer, int size)
{
    return comm && comm->write(command, buffer, quint16(size));
}

} // namespace

GaugeDriver::GaugeDriver(TreeNode *node, const PackInfo *identity, const Model &model, QObject *parent)
    : DevDriver(node, identity, parent), m_model(model)
{
    name = QString::fromLatin1(model.name);
    if (node) {
        node->configFlag = 1;
        node->editFlag = 1;
        node->infoFlag = 1;
        node->lockFlag = 1;
    }
    keepSettingsBlocks(nullptr, nullptr, &m_tag, &m_rs485);
}

GaugeDriver::~GaugeDriver()
{
    if (m_eval)
        m_eval->onDeviceDetach();
}

void GaugeDriver::attachEval(GaugeEval *eval)
{
    m_eval = eval;
    connect(eval, &DevEval::signalNodeTag, this, &GaugeDriver::slotNodeTag);
}

bool GaugeDriver::checkStep(bool ok, quint16 step)
{
    return stepCheck(ok, step, m_eval);
}

QString GaugeDriver::uuid() const
{
    return fieldText(reinterpret_cast<const char *>(m_info) + UuidOffset, UuidSize);
}

QString GaugeDriver::firmwareDate() const
{
    return fieldText(reinterpret_cast<const char *>(m_info) + DateOffset, DateSize);
}

QString GaugeDriver::serial() const
{
    return fieldText(reinterpret_cast<const char *>(m_info) + SerialOffset, SerialSize);
}

QString GaugeDriver::userTag() const
{
    return fieldText(reinterpret_cast<const char *>(m_tag.bytes), TagSize);
}

QByteArray GaugeDriver::frame() const
{
    return QByteArray(reinterpret_cast<const char *>(m_frame), m_model.frameSize);
}

QByteArray GaugeDriver::rs485Block() const
{
    return m_rs485.toByteArray();
}

QByteArray GaugeDriver::userTagBlock() const
{
    return m_tag.toByteArray();
}

void GaugeDriver::setRs485Block(const QByteArray &block)
{
    m_rs485.replace(block);
}

void GaugeDriver::setUserTag(const QString &tag)
{
    QByteArray text = tag.toUtf8().left(TagSize - 1);
    // Never half a character at the cut.
    while (!text.isEmpty() && QString::fromUtf8(text).toUtf8() != text)
        text.chop(1);
    m_tag.replace(text);
}

int GaugeDriver::poll(DevMultiComm *comm)
{
    updateMonitoring(nullptr);
    if (comm)
        comm->setByteCounter(&ioBytes);
    switch (m_state) {
    case StateIdentify:
        if (!checkStep(identify(comm), StepIdentify))
            return PollFailed;
        m_state = isPackTestEnabled() ? StatePackTest : StateSettings;
        return PollDone;
    case StatePackTest:
        if (!checkStep(packTest(comm), StepPackTest))
            return PollFailed;
        if (!isOnlyPackTest())
            m_state = StateSettings;
        return PollDone;
    case StateSettings:
        return stepSettings(comm);
    case StateReadFrame:
        return stepReadFrame(comm);
    case StateEvaluate:
        return stepEvaluate(comm);
    case StateRunning:
        return stepRunning(comm);
    default:
        return PollNothing;
    }
}

int GaugeDriver::stepSettings(DevMultiComm *comm)
{
    if (!readSettings(comm, CmdRs485Read, m_rs485, StepRs485Read, m_eval) ||
        !checkStep(readInto(comm, CmdInfo, m_info, InfoSize), StepInfo) ||
        !readSettings(comm, CmdTagRead, m_tag, StepTagRead, m_eval))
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
    monitor.registerVar(1, RowSubKindBus, QStringLiteral("Velmora"), QString::fromLatin1(m_model.monitorWord),
                        QStringLiteral("1.00"), serialText, tag);
    m_state = StateReadFrame;
    return PollDone;
}

int GaugeDriver::stepReadFrame(DevMultiComm *comm)
{
    if (!checkStep(readInto(comm, CmdFrameRead, m_frame, m_model.frameSize), StepFrameRead))
        return PollFailed;
    std::memcpy(m_sent, m_frame, size_t(m_model.frameSize));
    m_state = StateEvaluate;
    return PollDone;
}

int GaugeDriver::stepEvaluate(DevMultiComm *comm)
{
    m_eval->evaluate(m_frame);
    if (std::memcmp(m_frame, m_sent, size_t(m_model.frameSize)) == 0) {
        m_state = StateRunning;
        return PollNoChange;
    }
    QElapsedTimer timer;
    timer.start();
    if (!checkStep(writeFrom(comm, CmdFrameWrite, m_frame, m_model.frameSize), StepFrameWrite))
        return PollFailed;
    std::memcpy(m_sent, m_frame, size_t(m_model.frameSize));
    MonitorBlock &block = monitor.block();
    block.count = quint16(block.count + 1);
    block.txSize = quint16(m_model.frameSize);
    block.period = quint16(qMin<qint64>(timer.elapsed(), 65535));
    m_state = StateRunning;
    return PollDone;
}

int GaugeDriver::stepRunning(DevMultiComm *comm)
{
    m_eval->onDeviceRunning();
    int wrote = 0;
    // The board wants a pause after each block it takes.
    for (const WriteBack &block : {WriteBack{m_rs485, CmdRs485Write, StepRs485Write},
                                   WriteBack{m_tag, CmdTagWrite, StepTagWrite}}) {
        const int written = writeBack(comm, {block}, m_eval);
        if (written < 0)
            return PollFailed;
        if (written > 0)
            pause(WriteBackPauseMsecs);
        wrote += written;
    }
    // What was written is read back, with the scripts again.
    m_state = wrote ? StateSettings : StateEvaluate;
    return wrote ? PollDone : PollNothing;
}
