/*
 * Drives the ProbePanel board through a three-state poll cycle. The first state identifies the
 * board. The second reads the device information block once, picks a configuration file from its
 * serial field, and loads and attaches the evaluator. Each later poll in the running state
 * optionally writes an output frame and then reads and decodes the input report. Every transfer
 * goes through checkStep with its own step number (0 to 3), so a failure is reported against the
 * evaluator for that step.
 */
#include "tests/boards/probepanel/Driver.h"

#include "service/devices/DevModelTable.h"
#include "service/devices/DevMultiComm.h"

namespace DevProbePanel_v1_00 {

namespace {

// CmdInfo is read once in StateInfo, CmdReport on every running poll, and CmdOutput only when the
// evaluator has built a frame.
enum Command : quint8 { CmdInfo = 25, CmdReport = 30, CmdOutput = 31 };
// The serial field runs from byte 24 for 12 characters and so ends at byte 36, exactly InfoSize.
constexpr int SerialOffset = 24;
constexpr int SerialChars = 12;

DevDriver *make(TreeNode *node, const PackInfo *identity)
{
    return new Driver(node, identity);
}

} // namespace

Driver::Driver(TreeNode *node, const PackInfo *identity, QObject *parent) : DevDriver(node, identity, parent)
{
    name = QStringLiteral("ProbePanel v1.00");
    m_eval = new Eval(this);
}

Driver::~Driver()
{
    // The evaluator is a child of this driver, so it is still alive in this body. QPointer reads
    // null if it was deleted earlier.
    if (m_eval)
        m_eval->onDeviceDetach();
}

void Driver::registerModel()
{
    DevModelTable::registerModel({ModelId, {{1, 0}, {0, 0}}, 1, 1, 1, 1, 0}, &make);
}

int Driver::poll(DevMultiComm *comm)
{
    beginPoll(comm);
    switch (m_state) {
    case StateIdentify:
        // On failure m_state is left unchanged, so the next poll retries the same step.
        if (!checkStep(identify(comm), 0))
            return PollFailed;
        m_state = StateInfo;
        return PollDone;
    case StateInfo:
        if (!checkStep(comm && comm->read(CmdInfo, m_info, InfoSize), 1))
            return PollFailed;
        // The evaluator gets the configuration path only when setConfigFile accepts the serial.
        // Scripts are loaded and the device attached either way.
        if (setConfigFile(fieldText(m_info + SerialOffset, SerialChars)))
            m_eval->setConfigPath(configFilePath());
        m_eval->loadScripts();
        m_eval->onDeviceAttach();
        m_state = StateRunning;
        return PollDone;
    case StateRunning:
        m_eval->onDeviceRunning();
        // The write happens only when buildOutputFrame returns true, because && short-circuits.
        // With no frame this step neither writes nor fails, and the report is still read.
        if (m_eval->buildOutputFrame(m_output) && !checkStep(comm && comm->write(CmdOutput, m_output, Eval::FrameSize), 2))
            return PollFailed;
        if (!checkStep(comm && comm->read(CmdReport, reinterpret_cast<char *>(m_report), Eval::ReportSize), 3))
            return PollFailed;
        m_eval->decodeInputs(m_report);
        return PollDone;
    }
    // Reached only if m_state holds a value outside the State enum.
    return PollNothing;
}

} // namespace DevProbePanel_v1_00
