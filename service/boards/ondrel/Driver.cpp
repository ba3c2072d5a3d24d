/*
 * Drives one Ondrel board through its poll states on the connection thread. stepResources reads
 * the resource descriptor, builds the evaluator's I/O model and reads the settings blocks the
 * board lists. stepIdentity reads the identity block, picks the device file (seeding it from a
 * preset for listed serials), then loads scripts and attaches. From then on, each poll runs
 * stepCycle, which writes back the settings blocks and runs the I/O exchange. The Eval, created in
 * the constructor with the driver as its parent, holds the model and scripts that all three steps
 * use.
 */
#include "service/boards/ondrel/Driver.h"

#include "service/boards/ondrel/DevConfig.h"

#include "service/core/TreeNode.h"
#include "service/devices/DevModelTable.h"
#include "service/devices/DevMultiComm.h"

#include <QFile>
#include <QFileInfo>

namespace DevOndrel_v1_00 {

namespace {

// Commands of the board's set-up and settings blocks; the cycle's are the
// evaluator's kind table.
enum Command : quint8 {
    // Each settings block has a write command, with its read command right after it.
    CmdIdentity = 21, CmdResources = 22, CmdTagWrite = 23, CmdTagRead = 24, CmdLocalWrite = 25,
    CmdLocalRead = 26, CmdRemoteWrite = 27, CmdRemoteRead = 28,
};

// The serial lies inside the identity block, in bytes 24 to 35 of the IdentitySize (58) bytes that
// stepIdentity reads.
constexpr int SerialOffset = 24;
constexpr int SerialChars = 12;

// The factory boards whose device file starts from a preset.
struct Preset
{
    const char *serial;
    const char *file;
};
// copyPreset matches these by exact serial text; a serial that is not listed gets no preset.
const Preset Presets[] = {
    {"01-05-90001", "Ondrel v1.00_01-05-90001.json"},
    {"01-05-90002", "Ondrel v2.00_01-05-90002.json"},
};

} // namespace

Driver::Driver(TreeNode *node, const PackInfo *identity, QObject *parent) : DevDriver(node, identity, parent)
{
    // Any other major version keeps the base's name.
    if (this->identity.major == 1)
        name = QStringLiteral("Ondrel v1.00");
    else if (this->identity.major == 2)
        name = QStringLiteral("Ondrel v2.00");
    offerRowActions(true);
    // The three blocks are handed to the base so that windows can change them through jobs and
    // stepCycle can write them back.
    keepSettingsBlocks(&m_ethLocal, &m_ethRemote, &m_userTag);
    m_eval = new Eval(this);
    connect(m_eval, &DevEval::signalNodeTag, this, &Driver::slotNodeTag);
}

Driver::~Driver()
{
    // m_eval is a QPointer, so it is null if the evaluator is already gone.
    if (m_eval)
        m_eval->onDeviceDetach();
    // The windows close with the board's handle (signalClosed), never waited for here.
}

void Driver::registerModel()
{
    DevModelTable::registerFactory(BoardModelOndrel, &Driver::make);
    // One factory serves both exported names; its Eval is made without a parent.
    const DevEval::ExportFactory eval = []() -> DevEval * { return new Eval(); };
    DevEval::registerExport(QStringLiteral("Ondrel v1.00"), eval);
    DevEval::registerExport(QStringLiteral("Ondrel v2.00"), eval);
}

DevDriver *Driver::make(TreeNode *node, const PackInfo *identity)
{
    return new Driver(node, identity);
}

QString Driver::presetFolder()
{
    return QStringLiteral(":/Resources/presets/");
}

// The returned function runs later on the GUI thread, and it uses only the view copied into it
// here.
DevDriver::WindowOpener Driver::windowOpener() const
{
    // What the window shows is read here, on the board's thread.
    return [view = BoardView::of(*this)](DevBoardHandle *handle, quint8 page) { DevConfig::open(handle, view, page); };
}

bool Driver::checkStep(bool ok, quint16 step)
{
    return stepCheck(ok, step, m_eval);
}

QString Driver::serial() const
{
    return fieldText(reinterpret_cast<const char *>(m_identity) + SerialOffset, SerialChars);
}

QString Driver::userTag() const
{
    // A board that lists no user-tag block gets an empty tag, even though m_userTag exists.
    return m_eval && m_eval->userTagCount() ? fieldText(reinterpret_cast<const char *>(m_userTag.bytes), UserTagSize)
                                          : QString();
}

// On success, the step functions set m_state themselves, so the next call runs the following step.
// A failed step returns PollFailed and leaves m_state as it was.
int Driver::poll(DevMultiComm *comm)
{
    // The resource list comes first, the identity (state 3) after it.
    return pollStates(this, comm, m_state, StateResources, m_eval,
                      {&Driver::stepIdentity, &Driver::stepResources, &Driver::stepCycle});
}

int Driver::stepResources(DevMultiComm *comm)
{
    // If the read fails, the step ends before the model is touched.
    if (!readChecked(comm, CmdResources, m_descriptor, Eval::DescriptorSize, 2, m_eval))
        return PollFailed;
    m_eval->buildIoModel(m_descriptor);
    // A settings block is read only if the descriptor gave it a nonzero count, in the order tag,
    // local, remote. Any failed read fails the whole step.
    if (m_eval->userTagCount()) {
        if (!readSettings(comm, CmdTagRead, m_userTag, 3, m_eval))
            return PollFailed;
        const QString tag = userTag();
        // node may be null, but the signal still carries the tag.
        if (node)
            node->setTag(tag);
        emit m_eval->signalNodeTag(tag);
    }
    if (m_eval->ethLocalCount() && !readSettings(comm, CmdLocalRead, m_ethLocal, 4, m_eval))
        return PollFailed;
    if (m_eval->ethRemoteCount() && !readSettings(comm, CmdRemoteRead, m_ethRemote, 5, m_eval))
        return PollFailed;
    m_state = StateIdentity;
    return PollDone;
}

void Driver::copyPreset()
{
    const QString text = serial();
    const QString target = configFilePath();
    // An existing device file is never replaced, and without a path there is nothing to seed.
    if (target.isEmpty() || QFileInfo::exists(target))
        return;
    for (const Preset &preset : Presets) {
        if (text != QLatin1String(preset.serial))
            continue;
        const QString source = presetFolder() + QLatin1String(preset.file);
        // A file copied out of Qt resources is read-only, so the owner's write permission is given
        // back after the copy.
        if (QFile::exists(source) && QFile::copy(source, target))
            QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
}

int Driver::stepIdentity(DevMultiComm *comm)
{
    if (!readChecked(comm, CmdIdentity, m_identity, IdentitySize, 6, m_eval))
        return PollFailed;
    const QString serialText = serial();
    // The preset and the evaluator's path are updated only when setConfigFile accepts the serial;
    // the scripts load either way.
    if (setConfigFile(serialText)) {
        copyPreset();
        m_eval->setConfigPath(configFilePath());
    }
    m_eval->loadScripts();
    m_eval->onDeviceAttach();
    registerMonitor(comm, QStringLiteral("Ondrel"), QStringLiteral("1.00"), serialText, userTag());
    // From here on, every poll runs stepCycle.
    m_state = StateCycle;
    return PollDone;
}

int Driver::stepCycle(DevMultiComm *comm)
{
    Eval &e = *m_eval;
    e.onDeviceRunning();

    // Blocks whose flag is false, because the board does not list them, are skipped. A negative
    // result fails the cycle before any I/O frame is exchanged.
    if (writeBack(comm,
                  {{m_userTag, CmdTagWrite, 7, e.userTagCount() != 0},
                   {m_ethLocal, CmdLocalWrite, 8, e.ethLocalCount() != 0},
                   {m_ethRemote, CmdRemoteWrite, 9, e.ethRemoteCount() != 0}},
                  m_eval) < 0)
        return PollFailed;

    // The frames of the I/O model, in the order of its kinds.
    if (!e.exchange(comm, [this](bool ok, int step) { return checkStep(ok, quint16(step)); }))
        return PollFailed;
    return PollDone;
}

} // namespace DevOndrel_v1_00
