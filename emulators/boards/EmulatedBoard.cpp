#include "emulators/boards/EmulatedBoard.h"

#include "emulators/boards/BezelModel.h"
#include "emulators/boards/BoardProtocol.h"
#include "emulators/boards/NorvaModel.h"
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

struct ModelMaker
{
    quint16 id;
    std::unique_ptr<BoardModel> (*make)(const EmulatedBoard::Options &options);
};

// The models with commands of their own; any other id answers the generic commands only.
const ModelMaker kModelMakers[] = {
    {BoardProtocol::ModelOndrel, [](const EmulatedBoard::Options &o) -> std::unique_ptr<BoardModel> {
         auto model = std::make_unique<OndrelModel>();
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
};

// Boards of one process get device names of their own.
UsbBoardLink::Device usbDevice(const EmulatedBoard::Options &options)
{
    static std::atomic<int> boards {0};
    UsbBoardLink::Device device = options.usb;
    if (device.name.isEmpty())
        device.name = QStringLiteral("board-%1-%2").arg(QCoreApplication::applicationPid()).arg(++boards);
    return device;
}

} // namespace

EmulatedBoard::EmulatedBoard(const Options &options, QObject *parent)
    : QObject(parent), m_options(options)
{
    m_engine = std::make_unique<BoardEngine>(options.model, options.major, options.minor);
    m_engine->setIdentity(options.protocol, options.model, options.major, options.minor);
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

    quint16 port = options.port;
    if (options.transport == Tcp) {
        m_link = new TcpBoardLink(m_engine.get(), options.host, port ? port : BoardProtocol::DefaultTcpPort,
                                  options.reconnectMs);
    } else if (options.transport == Serial) {
        m_link = new SerialBoardLink(m_engine.get(), options.ptyPath, options.reconnectMs);
    } else if (options.transport == Usb) {
        m_link = new UsbBoardLink(m_engine.get(), usbDevice(options), options.reconnectMs);
    } else {
        m_link = new UdpBoardLink(m_engine.get(), options.host, port ? port : BoardProtocol::DefaultUdpPort,
                                  options.localPort, options.reconnectMs);
    }
    m_link->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_link, &QObject::deleteLater);
    m_thread.setObjectName(QStringLiteral("board"));
}

EmulatedBoard::~EmulatedBoard()
{
    stop();
    if (!m_started)
        delete m_link;
}

void EmulatedBoard::start()
{
    if (m_started)
        return;
    m_started = true;
    m_thread.start();
    QMetaObject::invokeMethod(m_link, &BoardLink::start, Qt::QueuedConnection);
}

void EmulatedBoard::stop()
{
    if (!m_started || !m_thread.isRunning())
        return;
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
    while (m_link->upCount() < count || !m_link->isUp()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(2);
    }
    return true;
}

bool EmulatedBoard::parseTransport(const QString &text, Transport *transport)
{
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
