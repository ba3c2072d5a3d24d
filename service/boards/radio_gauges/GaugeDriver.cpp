/*
 * Drives a gauge board through a fixed cycle: poll hands each call to one step chosen by m_state,
 * and each step sets the next state. After the settings and identity blocks, the board's frame is
 * read once. From then on, evaluation builds the frame from the scripts and writes it only when it
 * differs from the last frame the board took. Running steps write back edited settings blocks and
 * return to the settings read whenever something was written.
 */
#include "service/boards/radio_gauges/GaugeDriver.h"

#include "service/devices/DevMultiComm.h"

#include <QElapsedTimer>

#include <cstring>

namespace {

enum Command : quint8 {
    CmdRs485Read = 21, CmdRs485Write = 22, CmdInfo = 23, CmdTagRead = 24, CmdTagWrite = 25,
    CmdFrameRead = 30, CmdFrameWrite = 31,
};

// Step numbers of the "at:" log line (identify 0 and the pack test 1 are DevDriver's).
enum Step : quint16 {
    StepRs485Read = 2, StepInfo = 3, StepTagRead = 4, StepFrameRead = 5,
    StepFrameWrite = 6, StepRs485Write = 7, StepTagWrite = 8,
};

constexpr int WriteBackPauseMsecs = 100;
constexpr quint8 RowSubKindBus = 4;   // the gauge boards register as RS-485 boards on every transport

} // namespace

GaugeDriver::GaugeDriver(TreeNode *node, const PackInfo *identity, const Model &model, QObject *parent)
    : DevDriver(node, identity, parent), m_model(model)
{
    name = QString::fromLatin1(model.name);
    offerRowActions(true);
    keepSettingsBlocks(nullptr, nullptr, &m_tag, &m_rs485);
}

GaugeDriver::~GaugeDriver()
{
    // The evaluator is told of the detach only if it still exists; the guarded pointer is null
    // once the evaluator is deleted.
    if (m_eval)
        m_eval->onDeviceDetach();
}

void GaugeDriver::attachEval(GaugeEval *eval)
{
    m_eval = eval;
    connect(eval, &DevEval::signalNodeTag, this, &GaugeDriver::slotNodeTag);
}

QString GaugeDriver::uuid() const
{
    return deviceInfoText(m_info, InfoUuid);
}

QString GaugeDriver::firmwareDate() const
{
    return deviceInfoText(m_info, InfoFirmwareDate);
}

QString GaugeDriver::serial() const
{
    return deviceInfoText(m_info, InfoSerial);
}

QString GaugeDriver::userTag() const
{
    return fieldText(reinterpret_cast<const char *>(m_tag.bytes), TagSize);
}

QByteArray GaugeDriver::frame() const
{
    return QByteArray(reinterpret_cast<const char *>(m_frame), m_model.frameSize);
}

void GaugeDriver::setUserTag(const QString &tag)
{
    // 31 bytes leave room for the NUL. For example, 30 ASCII characters and one two-byte character
    // make 32 bytes; the cut keeps 31, and the loop chops the lone lead byte to leave 30.
    QByteArray text = tag.toUtf8().left(TagSize - 1);
    // Never half a character at the cut.
    while (!text.isEmpty() && QString::fromUtf8(text).toUtf8() != text)
        text.chop(1);
    setUserTagBlock(text);
}

int GaugeDriver::poll(DevMultiComm *comm)
{
    // The monitoring block's frame sizes are the driver's own (frame writes).
    return pollStates(this, comm, m_state, StateSettings, m_eval,
                      {&GaugeDriver::stepSettings, &GaugeDriver::stepReadFrame, &GaugeDriver::stepEvaluate,
                       &GaugeDriver::stepRunning},
                      false);
}

int GaugeDriver::stepSettings(DevMultiComm *comm)
{
    // A failed read returns with m_state still at settings, so the next poll starts the reads
    // over.
    if (!readSettings(comm, CmdRs485Read, m_rs485, StepRs485Read, m_eval) ||
        !readChecked(comm, CmdInfo, m_info, DeviceInfoSize, StepInfo, m_eval) ||
        !readSettings(comm, CmdTagRead, m_tag, StepTagRead, m_eval))
        return PollFailed;
    const QString tag = userTag();
    const QString serialText = serial();
    // The tag and serial are taken after the reads, so attach and the monitor row get the board's
    // values.
    attach(m_eval, tag, serialText);
    monitor.registerVar(1, RowSubKindBus, QStringLiteral("Velmora"), QString::fromLatin1(m_model.monitorWord),
                        QStringLiteral("1.00"), serialText, tag);
    m_state = StateReadFrame;
    return PollDone;
}

int GaugeDriver::stepReadFrame(DevMultiComm *comm)
{
    if (!readChecked(comm, CmdFrameRead, m_frame, m_model.frameSize, StepFrameRead, m_eval))
        return PollFailed;
    // The frame just read is what the board holds, so it counts as sent and the first evaluation
    // writes only what it changes.
    std::memcpy(m_sent, m_frame, size_t(m_model.frameSize));
    m_state = StateEvaluate;
    return PollDone;
}

int GaugeDriver::stepEvaluate(DevMultiComm *comm)
{
    m_eval->evaluate(m_frame);
    // If nothing differs from the last frame the board took, no write is made.
    if (std::memcmp(m_frame, m_sent, size_t(m_model.frameSize)) == 0) {
        m_state = StateRunning;
        return PollNoChange;
    }
    QElapsedTimer timer;
    timer.start();
    if (!writeChecked(comm, CmdFrameWrite, m_frame, m_model.frameSize, StepFrameWrite, m_eval))
        return PollFailed;
    std::memcpy(m_sent, m_frame, size_t(m_model.frameSize));
    MonitorBlock &block = monitor.block();
    block.count = quint16(block.count + 1);
    block.txSize = quint16(m_model.frameSize);
    // The write's duration in milliseconds, capped to fit 16 bits: 70000 becomes 65535.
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
