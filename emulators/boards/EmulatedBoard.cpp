/*
 * Builds one emulated board from its Options and runs its link on a worker thread. The constructor
 * creates the BoardEngine and gives it a model chosen by id from kModelMakers, plus a BezelModel
 * where a layout exists. It then builds and attaches the slave engines, picks a link by transport
 * and moves that link to m_thread. start and stop drive the thread and the link's own start and
 * stop, announce and drop are queued to the link, and waitUp polls the link from the caller.
 * parseSlave and parseTransport turn command-line text into Options fields.
 */
#include "emulators/boards/EmulatedBoard.h"

#include "emulators/boards/BezelModel.h"
#include "emulators/boards/BoardProtocol.h"
#include "emulators/boards/NorvaModel.h"
#include "emulators/boards/GaugeModel.h"
#include "emulators/boards/OndrelModel.h"
#include "emulators/boards/ProbeModel.h"
#include "emulators/boards/SerialBoardLink.h"
#include "emulators/boards/TcpBoardLink.h"
#include "emulators/boards/TorvaneModel.h"
#include "emulators/boards/UdpBoardLink.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <atomic>

namespace {

// Pairs a model id with a function that builds that model from the board's options; the
// constructor calls each entry whose id matches.
struct ModelMaker
{
    quint16 id;
    std::unique_ptr<BoardModel> (*make)(const EmulatedBoard::Options &options);
};

// The models with commands of their own; any other id answers the generic commands only.
const ModelMaker kModelMakers[] = {
    {BoardProtocol::ModelOndrel, [](const EmulatedBoard::Options &o) -> std::unique_ptr<BoardModel> {
         auto model = std::make_unique<OndrelModel>();
         // An empty resource list leaves the Ondrel model with its own default.
         if (!o.resources.isEmpty())
             model->setResources(o.resources);
         return model;
     }},
    {BoardProtocol::ModelNorva, [](const EmulatedBoard::Options &) -> std::unique_ptr<BoardModel> {
         return std::make_unique<NorvaModel>();
     }},
    {BoardProtocol::ModelTorvane, [](const EmulatedBoard::Options &) -> std::unique_ptr<BoardModel> {
         return std::make_unique<TorvaneModel>();
     }},
    {BoardProtocol::ModelProbe, [](const EmulatedBoard::Options &) -> std::unique_ptr<BoardModel> {
         return std::make_unique<ProbeModel>();
     }},
    {BoardProtocol::ModelProbePanel, [](const EmulatedBoard::Options &) -> std::unique_ptr<BoardModel> {
         return std::make_unique<ProbePanelModel>();
     }},
    {BoardProtocol::ModelQuelt, [](const EmulatedBoard::Options &o) -> std::unique_ptr<BoardModel> {
         // Bus address 0 makes the gauge the master rather than a slave on a bus.
         return std::make_unique<GaugeModel>(o.model, 0);
     }},
    {BoardProtocol::ModelBrimmet, [](const EmulatedBoard::Options &o) -> std::unique_ptr<BoardModel> {
         return std::make_unique<GaugeModel>(o.model, 0);
     }},
};

// Boards of one process get device names of their own.
UsbBoardLink::Device usbDevice(const EmulatedBoard::Options &options)
{
    // Counts boards across the process, and is atomic so boards built on different threads still
    // get distinct numbers: the second unnamed board of process 4242 is board-4242-2.
    static std::atomic<int> boards {0};
    UsbBoardLink::Device device = options.usb;
    if (device.name.isEmpty())
        device.name = QStringLiteral("board-%1-%2").arg(QCoreApplication::applicationPid()).arg(++boards);
    return device;
}

struct SlaveModelName
{
    const char *name;
    quint16 model;
};

// Names parseSlave accepts in place of a numeric model id; the text is lowercased before it is
// matched.
const SlaveModelName kSlaveModels[] = {
    {"quelt", BoardProtocol::ModelQuelt},
    {"brimmet", BoardProtocol::ModelBrimmet},
};

std::shared_ptr<BoardEngine> makeSlave(const EmulatedBoard::Options::Slave &s)
{
    auto engine = std::make_shared<BoardEngine>(s.model, s.major, s.minor);
    // Only gauge slaves get a model here; any other id leaves the engine with no model set.
    if (s.model == BoardProtocol::ModelQuelt || s.model == BoardProtocol::ModelBrimmet)
        engine->setModel(std::make_unique<GaugeModel>(s.model, s.address));
    // Without a serial, one is made from the model and the zero-padded address: model 3 at address
    // 17 gives EMU-3-017.
    engine->setSerial(s.serial.isEmpty() ? QStringLiteral("EMU-%1-%2").arg(s.model).arg(s.address, 3, 10, QLatin1Char('0'))
                                         : s.serial);
    if (!s.tag.isEmpty())
        engine->setTag(s.tag);
    return engine;
}

} // namespace

EmulatedBoard::EmulatedBoard(const Options &options, QObject *parent)
    : QObject(parent), m_options(options)
{
    m_engine = std::make_unique<BoardEngine>(options.model, options.major, options.minor);
    m_engine->setIdentity(options.protocol, options.model, options.major, options.minor);
    // Each maker whose id equals the board's model is called; an id with no maker sets no model
    // here.
    for (const ModelMaker &maker : kModelMakers) {
        if (maker.id == options.model)
            m_engine->setModel(maker.make(options));
    }
    if (const BezelModel::Layout *bezel = BezelModel::layoutFor(options.model))
        m_engine->setModel(std::make_unique<BezelModel>(*bezel));
    if (!options.serial.isEmpty())
        m_engine->setSerial(options.serial);
    if (!options.tag.isEmpty())
        m_engine->setTag(options.tag);
    m_engine->setBusTimeout(options.busTimeoutMs);
    // m_slaves owns each slave engine and the master gets only a raw pointer, so plugSlave can
    // attach the same engine again after unplugSlave.
    for (const Options::Slave &s : options.slaves) {
        m_slaves.insert(s.address, makeSlave(s));
        m_engine->attachSlave(s.address, m_slaves.value(s.address).get());
    }

    // A port of 0 picks the transport's default port for TCP and UDP.
    quint16 port = options.port;
    if (options.transport == Tcp) {
        m_link = new TcpBoardLink(m_engine.get(), options.host, port ? port : BoardProtocol::DefaultTcpPort,
                                  options.reconnectMs);
    } else if (options.transport == Serial) {
        m_link = new SerialBoardLink(m_engine.get(), options.ptyPath, options.reconnectMs);
    } else if (options.transport == Usb) {
        m_link = new UsbBoardLink(m_engine.get(), usbDevice(options), options.reconnectMs);
    } else {
        // Udp is the only transport left for this branch.
        m_link = new UdpBoardLink(m_engine.get(), options.host, port ? port : BoardProtocol::DefaultUdpPort,
                                  options.localPort, options.reconnectMs);
    }
    // The link is made on the caller's thread and moved before m_thread starts, so its slots and
    // timers run on the board thread. When the thread finishes, the link is deleted there through
    // deleteLater.
    m_link->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_link, &QObject::deleteLater);
    m_thread.setObjectName(QStringLiteral("board"));
}

EmulatedBoard::~EmulatedBoard()
{
    // stop quits the thread, and the thread's finished signal deletes a started link. A link that
    // was never started never ran on the thread, so it is deleted here.
    stop();
    if (!m_started)
        delete m_link;
}

void EmulatedBoard::start()
{
    if (m_started)
        return;
    // m_started is never reset, so a board that was stopped is not started again.
    m_started = true;
    m_thread.start();
    // Queued so BoardLink::start runs on the board thread rather than on the caller's.
    QMetaObject::invokeMethod(m_link, &BoardLink::start, Qt::QueuedConnection);
}

void EmulatedBoard::stop()
{
    // Does nothing before start or once the thread has already ended.
    if (!m_started || !m_thread.isRunning())
        return;
    // Blocks until the link has stopped on its own thread, so the event loop only quits after
    // that. As with any blocking queued call, calling this from the board thread itself would
    // deadlock.
    QMetaObject::invokeMethod(m_link, &BoardLink::stop, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void EmulatedBoard::announce()
{
    QMetaObject::invokeMethod(m_link, &BoardLink::announce, Qt::QueuedConnection);
}

void EmulatedBoard::drop()
{
    QMetaObject::invokeMethod(m_link, &BoardLink::drop, Qt::QueuedConnection);
}

bool EmulatedBoard::waitUp(int timeoutMs, int count) const
{
    QDeadlineTimer deadline(timeoutMs);
    // Polls from the caller every 2 ms until upCount() reaches count and isUp() holds. If
    // timeoutMs runs out first, it returns false.
    while (m_link->upCount() < count || !m_link->isUp()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(2);
    }
    return true;
}

bool EmulatedBoard::unplugSlave(quint8 address)
{
    // Only addresses given in the options are known; any other address returns false and leaves
    // the engine untouched.
    if (!m_slaves.contains(address))
        return false;
    m_engine->detachSlave(address);
    return true;
}

bool EmulatedBoard::plugSlave(quint8 address)
{
    if (!m_slaves.contains(address))
        return false;
    m_engine->attachSlave(address, m_slaves.value(address).get());
    return true;
}

bool EmulatedBoard::Options::parseSlave(const QString &text, Slave *slave, QString *error)
{
    // Without '@', left(-1) keeps the whole text as the model and rest stays empty. The address
    // then fails to parse and an error follows.
    const int at = text.indexOf(QLatin1Char('@'));
    const QString modelText = text.left(at).toLower();
    const QString rest = at < 0 ? QString() : text.mid(at + 1);
    const int colon = rest.indexOf(QLatin1Char(':'));
    Slave s;
    // A model name, or a model id with an optional version: "1", "3v2.0".
    bool known = false;
    for (const SlaveModelName &m : kSlaveModels) {
        if (modelText == QLatin1String(m.name)) {
            s.model = m.model;
            known = true;
        }
    }
    if (!known) {
        // A model id like "3v2.0" splits into id 3, major 2 and minor 0, and "3v2" gives minor 0.
        // A plain "3" keeps the default version 1.0, because splitting the empty second part
        // yields one empty string and size stays 1.
        const QStringList parts = modelText.split(QLatin1Char('v'));
        const QStringList version = parts.value(1).split(QLatin1Char('.'));
        bool idOk = false, majorOk = true, minorOk = true;
        s.model = quint16(parts.value(0).toUInt(&idOk));
        if (parts.size() == 2) {
            s.major = quint8(version.value(0).toUInt(&majorOk));
            s.minor = quint8(version.value(1, QStringLiteral("0")).toUInt(&minorOk));
        }
        // More than one 'v', or more than two version parts, make the model unknown.
        known = idOk && majorOk && minorOk && parts.size() <= 2 && version.size() <= 2;
    }
    bool ok = false;
    // Base 0 accepts decimal, 0x hex and leading-zero octal, so "quelt@0x11" is address 17.
    const int address = (colon < 0 ? rest : rest.left(colon)).toInt(&ok, 0);
    if (!known || !ok || address < 1 || address > 254) {
        *error = QStringLiteral("a slave is MODEL@ADDRESS[:SERIAL], MODEL quelt, brimmet or an id with an optional "
                                "version (3v2.0), ADDRESS 1 to 254: '%1'").arg(text);
        return false;
    }
    // *slave is written only after every check has passed, so it stays unchanged on error.
    s.address = quint8(address);
    if (colon >= 0)
        s.serial = rest.mid(colon + 1);
    *slave = s;
    return true;
}

bool EmulatedBoard::parseTransport(const QString &text, Transport *transport)
{
    // Names are compared without regard to case; an unknown name returns false and leaves
    // *transport as it was.
    if (text.compare(QLatin1String("tcp"), Qt::CaseInsensitive) == 0)
        *transport = Tcp;
    else if (text.compare(QLatin1String("udp"), Qt::CaseInsensitive) == 0)
        *transport = Udp;
    else if (text.compare(QLatin1String("serial"), Qt::CaseInsensitive) == 0)
        *transport = Serial;
    else if (text.compare(QLatin1String("usb"), Qt::CaseInsensitive) == 0)
        *transport = Usb;
    else
        return false;
    return true;
}
