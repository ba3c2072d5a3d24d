/*
 * Runs the shared bezel protocol on the board's thread. poll passes m_state and the two step
 * functions to pollStates, and every exchange goes through the base's checked read and write along
 * with the model's evaluator. The settings step reads the blocks and device information, attaches
 * the evaluator, registers monitoring and moves to running. The running step lets the model
 * exchange its reports, then writes back edited blocks.
 */
#include "service/boards/avionics/BezelDriver.h"

#include "service/boards/avionics/BezelEval.h"
#include "service/devices/DevMultiComm.h"


namespace {

// Board commands: each block's read is paired with a write one number higher (21/22, 23/24,
// 26/27), and 25 reads the device information.
enum Command : quint8 {
    CmdLocalRead = 21, CmdLocalWrite = 22, CmdRemoteRead = 23, CmdRemoteWrite = 24, CmdInfoRead = 25,
    CmdTagRead = 26, CmdTagWrite = 27,
};

QByteArray bytesOf(const quint8 *block, int size)
{
    return QByteArray(reinterpret_cast<const char *>(block), size);
}

QString textOf(const quint8 *block, int at, int size)
{
    return DevDriver::fieldText(reinterpret_cast<const char *>(block) + at, size);
}

} // namespace

BezelDriver::BezelDriver(TreeNode *node, const PackInfo *identity, const Model &model, QObject *parent)
    : DevDriver(node, identity, parent), m_model(model)
{
    name = QString::fromLatin1(model.name);
    offerRowActions(false);
    keepSettingsBlocks(&m_ethLocal, &m_ethRemote, &m_userTag);
}

bool BezelDriver::read(DevMultiComm *comm, quint8 command, void *buffer, int size, int step)
{
    return readChecked(comm, command, buffer, size, step, m_eval);
}

bool BezelDriver::write(DevMultiComm *comm, quint8 command, const void *buffer, int size, int step)
{
    return writeChecked(comm, command, buffer, size, step, m_eval);
}

// Tells the evaluator the device is gone. Because m_eval is a QPointer, it is null if the
// evaluator was already deleted, and the call is skipped.
BezelDriver::~BezelDriver()
{
    if (m_eval)
        m_eval->onDeviceDetach();
}

void BezelDriver::setEval(BezelEval *eval)
{
    m_eval = eval;
    // Each call adds another connection, so setting the evaluator twice would deliver the signal
    // twice.
    connect(eval, &DevEval::signalNodeTag, this, &BezelDriver::slotNodeTag);
}

DevDriver::WindowOpener BezelDriver::windowOpener() const
{
    return m_model.openWindow;
}

QString BezelDriver::serial() const { return deviceInfoText(m_deviceInfo, InfoSerial); }
QString BezelDriver::uuid() const { return deviceInfoText(m_deviceInfo, InfoUuid); }
QString BezelDriver::firmwareDate() const { return deviceInfoText(m_deviceInfo, InfoFirmwareDate); }
QString BezelDriver::userTag() const { return textOf(m_userTag.bytes, 0, UserTagSize); }

DevEval *BezelDriver::evaluator() const
{
    return m_eval;
}

QByteArray BezelDriver::deviceInfoBlock() const { return bytesOf(m_deviceInfo, DeviceInfoSize); }

int BezelDriver::poll(DevMultiComm *comm)
{
    return pollStates(this, comm, m_state, StateSettings, m_eval, {&BezelDriver::stepSettings, &BezelDriver::stepRunning});
}

int BezelDriver::stepSettings(DevMultiComm *comm)
{
    // The reads are chained with ||, so the first failed exchange skips the rest and fails the
    // poll. Steps 2 to 5 label the four exchanges for the checked helpers.
    if (!readSettings(comm, CmdLocalRead, m_ethLocal, 2, m_eval) || !readSettings(comm, CmdRemoteRead, m_ethRemote, 3, m_eval)
        || !read(comm, CmdInfoRead, m_deviceInfo, DeviceInfoSize, 4) || !readSettings(comm, CmdTagRead, m_userTag, 5, m_eval))
        return PollFailed;
    const QString tag = userTag();
    const QString serialText = serial();
    // Attaching and registering use the tag and serial just read, so they happen only after all
    // four reads succeed.
    attach(m_eval, tag, serialText);
    registerMonitor(comm, QString::fromLatin1(m_model.word), QStringLiteral("1.00"), serialText, tag);
    m_state = StateRunning;
    return PollDone;
}

int BezelDriver::stepRunning(DevMultiComm *comm)
{
    m_eval->onDeviceRunning();
    if (!runningExchanges(comm))
        return PollFailed;
    const int written = writeBacks(comm);
    if (written < 0)
        return PollFailed;
    // Without a re-read, the step is done whatever was written. With one, writing nothing gives
    // PollNothing, and any write (say 2 blocks) sends the next poll back to the settings step so
    // that the written blocks are read again.
    if (!m_model.rereadAfterWriteBack)
        return PollDone;
    if (written == 0)
        return PollNothing;
    m_state = StateSettings;
    return PollDone;
}

int BezelDriver::writeBacks(DevMultiComm *comm)
{
    // The steps follow the model's first write-back step: with 30, local is written as 30, remote
    // as 31 and the tag as 32.
    const int step = m_model.writeBackStep;
    return writeBack(comm,
                     {{m_ethLocal, CmdLocalWrite, step}, {m_ethRemote, CmdRemoteWrite, step + 1},
                      {m_userTag, CmdTagWrite, step + 2}},
                     m_eval);
}
