/*
 * Runs the Norva driver's poll steps. The settings step reads the local and remote network blocks,
 * the identity and the user tag, then sets the node tag, picks the device file from the serial,
 * loads the scripts and attaches the evaluator. The cycle step lets the evaluator exchange the
 * control frames and writes back changed settings blocks; any block written back sends the state
 * back to the settings step so all are read anew. The evaluator is made in the constructor and
 * told to detach when the driver ends.
 */
#include "service/boards/norva/Driver.h"

#include "service/boards/norva/DevConfig.h"
#include "service/core/TreeNode.h"
#include "service/devices/DevModelTable.h"
#include "service/devices/DevMultiComm.h"

namespace DevNorva_v2_00 {

namespace {

// Commands of the settings blocks; the cycle's are the evaluator's kind table.
enum Command : quint8 {
    // Each block's write command is its read command plus one; the cycle's commands 30 and 32 to
    // 35 are in Eval's kind table.
    CmdLocalRead = 21, CmdLocalWrite = 22, CmdRemoteRead = 23, CmdRemoteWrite = 24, CmdIdentity = 25,
    CmdTagRead = 26, CmdTagWrite = 27,
};

// The serial starts 24 bytes into the 37-byte identity block and runs to its end: 13 bytes.
constexpr int SerialOffset = 24;

} // namespace

Driver::Driver(TreeNode *node, const PackInfo *identity, QObject *parent) : DevDriver(node, identity, parent)
{
    name = QStringLiteral("NORVA v2.00");
    offerRowActions(true);
    // The identity block is left out here and from stepCycle's write-back list; it is only read.
    keepSettingsBlocks(&m_ethLocal, &m_ethRemote, &m_userTag);
    // Parented to the driver; m_eval is a QPointer and reads null once the evaluator is deleted.
    m_eval = new Eval(this);
    connect(m_eval, &DevEval::signalNodeTag, this, &Driver::slotNodeTag);
}

Driver::~Driver()
{
    if (m_eval)
        m_eval->onDeviceDetach();
    // The window closes with the board handle (signalClosed), never waited for here.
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

DevDriver::WindowOpener Driver::windowOpener() const
{
    return &DevConfig::open;
}

bool Driver::checkStep(bool ok, quint16 step)
{
    return stepCheck(ok, step, m_eval);
}

QString Driver::serial() const
{
    return fieldText(reinterpret_cast<const char *>(m_identity.bytes) + SerialOffset, IdentitySize - SerialOffset);
}

QString Driver::userTag() const
{
    return fieldText(reinterpret_cast<const char *>(m_userTag.bytes), UserTagSize);
}

QByteArray Driver::identityBlock() const { return m_identity.toByteArray(); }

int Driver::poll(DevMultiComm *comm)
{
    return pollStates(this, comm, m_state, StateSettings, m_eval, {&Driver::stepSettings, &Driver::stepCycle});
}

int Driver::stepSettings(DevMultiComm *comm)
{
    // The reads run in this order and stop at the first failure; steps 2 to 5 precede the cycle's
    // 6 to 13.
    if (!readSettings(comm, CmdLocalRead, m_ethLocal, 2, m_eval) ||
        !readSettings(comm, CmdRemoteRead, m_ethRemote, 3, m_eval) ||
        !readChecked(comm, CmdIdentity, m_identity.bytes, IdentitySize, 4, m_eval) ||
        !readSettings(comm, CmdTagRead, m_userTag, 5, m_eval))
        return PollFailed;
    const QString tag = userTag();
    if (node)
        node->setTag(tag);
    // Reaches slotNodeTag through the connection made in the constructor.
    emit m_eval->signalNodeTag(tag);

    const QString serialText = serial();
    // A serial that cannot name a file safely gives the board no device file.
    m_eval->setConfigPath(setConfigFile(serialText) ? configFilePath() : QString());
    // Scripts load only after the path is set, so they come from this board's device file; attach
    // follows.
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

    // Below zero is a failed write, zero means no block changed; steps 11 to 13 follow the cycle's
    // 10.
    const int written = writeBack(
        comm, {{m_ethLocal, CmdLocalWrite, 11}, {m_ethRemote, CmdRemoteWrite, 12}, {m_userTag, CmdTagWrite, 13}}, m_eval);
    if (written < 0)
        return PollFailed;
    // PollNothing leaves the state in the cycle.
    if (written == 0)
        return PollNothing;
    // Read every block back, reload the scripts and attach again.
    m_state = StateSettings;
    return PollDone;
}

} // namespace DevNorva_v2_00
