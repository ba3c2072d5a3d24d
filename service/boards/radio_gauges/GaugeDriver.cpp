#include "service/boards/radio_gauges/GaugeDriver.h"

#include "service/core/TreeNode.h"
#include "service/devices/DevBoardHandle.h"
#include "service/devices/DevMultiComm.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>

#include <algorithm>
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

void GaugeDriver::openWindow(quint8 action, OpenWindow open)
{
    // Windows only where there is a GUI (the service; not a console test).
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    QPointer<DevBoardHandle> handle = boardHandle();
    if (handle)
        QMetaObject::invokeMethod(handle, [handle, action, open] { open(handle, action); }, Qt::QueuedConnection);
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
    return fieldText(reinterpret_cast<const char *>(m_tag), TagSize);
}

QByteArray GaugeDriver::frame() const
{
    return QByteArray(reinterpret_cast<const char *>(m_frame), m_model.frameSize);
}

QByteArray GaugeDriver::rs485Block() const
{
    return QByteArray(reinterpret_cast<const char *>(m_rs485), Rs485Size);
}

QByteArray GaugeDriver::userTagBlock() const
{
    return QByteArray(reinterpret_cast<const char *>(m_tag), TagSize);
}

void GaugeDriver::setRs485Block(const QByteArray &block)
{
    std::memset(m_rs485, 0, sizeof m_rs485);
    std::memcpy(m_rs485, block.constData(), size_t(std::min<qsizetype>(Rs485Size, block.size())));
    m_rs485Edited = true;
}

void GaugeDriver::setUserTag(const QString &tag)
{
    QByteArray text = tag.toUtf8().left(TagSize - 1);
    // Never half a character at the cut.
    while (!text.isEmpty() && QString::fromUtf8(text).toUtf8() != text)
        text.chop(1);
    std::memset(m_tag, 0, sizeof m_tag);
    std::memcpy(m_tag, text.constData(), size_t(text.size()));
    m_tagEdited = true;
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

bool GaugeDriver::readSetting(DevMultiComm *comm, quint8 command, quint8 *block, int size, bool edited, quint16 step)
{
    // A save that came after the last write-back is not lost to this read: it
    // is written at the next running step.
    quint8 read[TagSize] = {};
    if (!checkStep(readInto(comm, command, read, size), step))
        return false;
    if (!edited)
        std::memcpy(block, read, size_t(size));
    return true;
}

int GaugeDriver::stepSettings(DevMultiComm *comm)
{
    if (!readSetting(comm, CmdRs485Read, m_rs485, Rs485Size, m_rs485Edited, StepRs485Read) ||
        !checkStep(readInto(comm, CmdInfo, m_info, InfoSize), StepInfo) ||
        !readSetting(comm, CmdTagRead, m_tag, TagSize, m_tagEdited, StepTagRead))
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
    bool wrote = false;
    // A flag goes down before its write: a refused write is not tried again.
    if (m_rs485Edited) {
        m_rs485Edited = false;
        if (!checkStep(writeFrom(comm, CmdRs485Write, m_rs485, Rs485Size), StepRs485Write))
            return PollFailed;
        pause(WriteBackPauseMsecs);
        wrote = true;
    }
    if (m_tagEdited) {
        m_tagEdited = false;
        if (!checkStep(writeFrom(comm, CmdTagWrite, m_tag, TagSize), StepTagWrite))
            return PollFailed;
        pause(WriteBackPauseMsecs);
        wrote = true;
    }
    // What was written is read back, with the scripts again.
    m_state = wrote ? StateSettings : StateEvaluate;
    return wrote ? PollDone : PollNothing;
}
