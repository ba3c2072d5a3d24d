/*
 * Implements the Torvane board driver. The constructor creates the evaluator as its child and
 * forwards its node tag. poll hands the current state to pollStates with two steps. The settings
 * step reads the blocks in a fixed order, then attaches the evaluator and registers the monitor.
 * The running step sends the display and panel frames only when the evaluator builds a changed
 * one, then reads and decodes the input report and writes back changed blocks. Any block written
 * sends the driver back to the settings step.
 */
#include "service/boards/radio_gauges/torvane/Driver.h"

#include "service/boards/radio_gauges/torvane/DevConfig.h"
#include "service/devices/DevModelTable.h"
#include "service/devices/DevMultiComm.h"

#include <cstring>

namespace DevTorvane_v4_00 {

namespace {

enum Command : quint8 {
    CmdLocalRead = 21, CmdLocalWrite = 22, CmdRemoteRead = 23, CmdRemoteWrite = 24, CmdIdentity = 25,
    CmdTagRead = 26, CmdTagWrite = 27, CmdDisplays = 30, CmdPanel = 31, CmdInputs = 32,
};

} // namespace

Driver::Driver(TreeNode *node, const PackInfo *identity, QObject *parent) : DevDriver(node, identity, parent)
{
    name = QStringLiteral("Torvane v4.00");
    offerRowActions(false);
    keepSettingsBlocks(&m_ethLocal, &m_ethRemote, &m_userTag);
    // A child of the driver. m_eval is a QPointer, so it becomes null if the evaluator is deleted
    // first.
    m_eval = new Eval(this);
    connect(m_eval, &DevEval::signalNodeTag, this, &Driver::slotNodeTag);
}

Driver::~Driver()
{
    // Called in the destructor body, before the QObject base deletes the evaluator as a child.
    if (m_eval)
        m_eval->onDeviceDetach();
    // The window closes with the board handle (signalClosed), never waited for here.
}

void Driver::registerModel()
{
    DevModelTable::registerFactory(BoardModelTorvane, &Driver::make);
}

DevDriver *Driver::make(TreeNode *node, const PackInfo *identity)
{
    return new Driver(node, identity);
}

DevEval *Driver::evaluator() const
{
    return m_eval;
}

DevDriver::WindowOpener Driver::windowOpener() const
{
    return &DevConfig::open;
}

bool Driver::checkStep(bool ok, quint16 step)
{
    return stepCheck(ok, step, m_eval);
}

QString Driver::uuid() const
{
    return deviceInfoText(m_identity.bytes, InfoUuid);
}

QString Driver::firmwareDate() const
{
    return deviceInfoText(m_identity.bytes, InfoFirmwareDate);
}

QString Driver::serial() const
{
    return deviceInfoText(m_identity.bytes, InfoSerial);
}

QString Driver::userTag() const
{
    return fieldText(reinterpret_cast<const char *>(m_userTag.bytes), UserTagSize);
}

int Driver::poll(DevMultiComm *comm)
{
    return pollStates(this, comm, m_state, StateSettings, m_eval, {&Driver::stepSettings, &Driver::stepRunning});
}

int Driver::stepSettings(DevMultiComm *comm)
{
    // Short-circuit order: the first failed read stops the rest. m_state stays StateSettings, so
    // the whole sequence runs again on the next poll.
    if (!readSettings(comm, CmdLocalRead, m_ethLocal, 2, m_eval) || !readSettings(comm, CmdRemoteRead, m_ethRemote, 3, m_eval)
        || !readChecked(comm, CmdIdentity, m_identity.bytes, DeviceInfoSize, 4, m_eval)
        || !readSettings(comm, CmdTagRead, m_userTag, 5, m_eval))
        return PollFailed;
    // Read only after the blocks are filled, so attach and the monitor see this poll's tag and
    // serial.
    const QString tag = userTag();
    const QString serialText = serial();
    attach(m_eval, tag, serialText);
    registerMonitor(comm, QStringLiteral("Torvane"), QStringLiteral("4.00"), serialText, tag);
    m_state = StateRunning;
    return PollDone;
}

int Driver::stepRunning(DevMultiComm *comm)
{
    Eval &e = *m_eval;
    // Called on every running cycle, before any frame is built.
    e.onDeviceRunning();

    // A frame counts as sent only once the board took it, so a refused one
    // goes out again on the next cycle.
    if (e.buildDisplayFrame(m_lastDisplay)) {
        if (!writeChecked(comm, CmdDisplays, e.displayFrame(), DisplayFrameSize, 6, m_eval))
            return PollFailed;
        std::memcpy(m_lastDisplay, e.displayFrame(), DisplayFrameSize);
    }
    if (e.buildPanelFrame(m_lastPanel)) {
        if (!writeChecked(comm, CmdPanel, e.panelFrame(), PanelFrameSize, 7, m_eval))
            return PollFailed;
        std::memcpy(m_lastPanel, e.panelFrame(), PanelFrameSize);
    }
    if (!readChecked(comm, CmdInputs, m_report, ReportSize, 8, m_eval))
        return PollFailed;
    // The report is decoded after both frames have gone out in this cycle.
    e.decodeInputs(m_report);

    const int written = writeBack(
        comm, {{m_ethLocal, CmdLocalWrite, 9}, {m_ethRemote, CmdRemoteWrite, 10}, {m_userTag, CmdTagWrite, 11}}, m_eval);
    // A negative count is a failed write, zero means no block had changed, and a positive count is
    // the number of blocks written.
    if (written < 0)
        return PollFailed;
    if (written == 0)
        return PollNothing;
    // The board may have changed what it reports: read every block again.
    m_state = StateSettings;
    return PollDone;
}

} // namespace DevTorvane_v4_00
