// The board handle with a live board (the Probe test model over TCP): jobs
// posted from the GUI thread reach the board's thread while it polls and their
// results come back queued, without the GUI thread ever waiting for the board;
// a noisy input reaches the window once per turn of the event loop; tree
// actions run on the board's thread; the handle closes with the board.
#include "support/BoardTestSupport.h"
#include "TreeRecorder.h"

#include "emulators/boards/EmulatedBoard.h"
#include "emulators/boards/ProbeModel.h"
#include "service/core/TreeNode.h"
#include "service/devices/DevBoardHandle.h"
#include "service/devices/DevServerNetTcp.h"
#include "service/devices/Devices.h"
#include "tests/boards/probe/Driver.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <memory>

using namespace DevProbe_v1_00;

namespace {

QString params()
{
    return QStringLiteral("parameters = { aircraft = 'Test', tag = 'T', enabled = true, delay = 0 }\n");
}

Driver &probe(DevDriver &driver)
{
    return static_cast<Driver &>(driver);
}

} // namespace

class TstDevBoardHandle : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void postsNeverWaitForTheBoard();
    void noisyInputReachesTheWindowOncePerTurn();
    void treeActionsRunOnTheBoardThread();
    void closesWithTheBoard();

private:
    // A Probe on the TCP server; its row's handle once the board is in its cycle.
    DevBoardHandle *startProbe(const QList<QPair<QString, QString>> &scripts = {});

    std::unique_ptr<DevTestFolder> m_folder;
    std::unique_ptr<TreeRecorder> m_tree;
    std::unique_ptr<TreeNode> m_root;
    std::unique_ptr<Devices> m_devices;
    std::unique_ptr<EmulatedBoard> m_board;
    TreeNode *m_row = nullptr;
};

void TstDevBoardHandle::initTestCase()
{
    m_folder = std::make_unique<DevTestFolder>();
    Driver::registerModel();
}

void TstDevBoardHandle::init()
{
    Config *config = Config::instance();
    config->setInt(QStringLiteral("DevServerNetTcp.BindPort"), 0);
    config->setString(QStringLiteral("DevServerNetTcp.BindAddress"), QStringLiteral("127.0.0.1"));
    config->setInt(QStringLiteral("DevServerNetUdp.BindPort"), 0);
    config->setString(QStringLiteral("DevServerNetUdp.BindAddress"), QStringLiteral("127.0.0.1"));
    m_tree = std::make_unique<TreeRecorder>();
    m_root = std::make_unique<TreeNode>(nullptr);
    m_devices = std::make_unique<Devices>(QStringLiteral("Velmora/Services"), m_root.get());
    m_devices->start();
}

void TstDevBoardHandle::cleanup()
{
    m_board.reset();
    m_devices.reset();
    QCoreApplication::processEvents();
    m_root.reset();
    m_tree.reset();
    m_row = nullptr;
}

DevBoardHandle *TstDevBoardHandle::startProbe(const QList<QPair<QString, QString>> &scripts)
{
    static int boards = 0;
    const QString serial = QStringLiteral("H-%1").arg(++boards);
    BoardTest::writeDeviceFile(m_folder->devicesDir() + QStringLiteral("/Probe v1.00_%1.json").arg(serial), scripts);
    EmulatedBoard::Options options;
    options.model = Driver::ModelId;
    options.port = m_devices->tcpServer()->listenPort();
    options.serial = serial;
    m_board = std::make_unique<EmulatedBoard>(options);
    m_board->start();
    if (!BoardTest::waitCommand(m_board->engine(), 43))
        return nullptr;
    QDeadlineTimer deadline(5000);
    while (!m_row && !deadline.hasExpired()) {
        QCoreApplication::processEvents();
        m_row = m_tree->find(m_devices->tcpServer()->node(), QStringLiteral("Probe v1.00 #1"));
    }
    DevBoardHandle *handle = DevBoardHandle::of(m_row);
    return handle && handle->isOpen() ? handle : nullptr;
}

void TstDevBoardHandle::postsNeverWaitForTheBoard()
{
    DevBoardHandle *handle = startProbe();
    QVERIFY(handle);
    QCOMPARE(handle->name(), QStringLiteral("Probe v1.00"));

    // A GUI clock ticks every 10 ms; it stops only while the GUI thread is held.
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&] {
        longestGap = qMax(longestGap, sinceTick.restart());
    });
    sinceTick.start();
    ticker.start(10);

    // The board's thread is held for 2 s by a job; meanwhile the window side
    // keeps posting requests, each answered once the board goes on.
    constexpr int HoldMsecs = 2000;
    QVERIFY(handle->post([](DevDriver &) { QThread::msleep(HoldMsecs); }));
    const Qt::HANDLE gui = QThread::currentThreadId();
    QList<int> answers;
    QList<int> expected;
    qint64 longestPost = 0;
    QElapsedTimer held;
    held.start();
    for (int i = 0; held.elapsed() < HoldMsecs / 2; ++i) {
        QElapsedTimer call;
        call.start();
        // Each job tells its number, or -1 had it run on the GUI thread.
        QVERIFY(handle->request<int>([i, gui](DevDriver &) { return QThread::currentThreadId() == gui ? -1 : i; },
                                     this, [&answers](const int &n) { answers << n; }));
        longestPost = qMax(longestPost, call.elapsed());
        expected << i;
        QTest::qWait(20);
    }
    QVERIFY(answers.isEmpty());   // the board has not run them yet
    QTRY_COMPARE_WITH_TIMEOUT(answers, expected, 10000);
    ticker.stop();
    // Wide margins: a post or a turn that waited for the board would take the 2 s hold.
    QVERIFY2(longestPost < HoldMsecs / 4, qPrintable(QString::number(longestPost)));
    QVERIFY2(longestGap < HoldMsecs / 2, qPrintable(QString::number(longestGap)));

    // A receiver gone before its answer: the answer goes nowhere.
    auto *gone = new QObject;
    bool reached = false;
    QVERIFY(handle->post([](DevDriver &) { QThread::msleep(200); }));
    QVERIFY(handle->request<int>([](DevDriver &) { return 1; }, gone, [&reached](const int &) { reached = true; }));
    delete gone;
    bool after = false;
    QVERIFY(handle->request<int>([](DevDriver &) { return 2; }, this, [&after](const int &) { after = true; }));
    QTRY_VERIFY(after);
    QVERIFY(!reached);
}

void TstDevBoardHandle::noisyInputReachesTheWindowOncePerTurn()
{
    // Analog 1 gives a new value on every pass: a channel that never rests.
    DevBoardHandle *handle = startProbe(
        {{QStringLiteral("probe_analog_01"), params() + QStringLiteral("n = 0\nfunction analog_exec(v) n = n + 1 return n end")}});
    QVERIFY(handle);
    QSignalSpy values(handle, &DevBoardHandle::signalViewValue);
    QVERIFY(handle->post([](DevDriver &d) { probe(d).eval()->setViewAttached(true); }));
    QTRY_VERIFY(!values.isEmpty());

    // The GUI thread is busy while the board makes many passes, each with a
    // new value; then the board is held, so the turn below sees all there is.
    const quint32 before = m_board->engine()->requestCount();
    QDeadlineTimer deadline(20000);
    while (m_board->engine()->requestCount() < before + 40 && !deadline.hasExpired())
        QThread::msleep(5);
    QVERIFY(m_board->engine()->requestCount() >= before + 40);
    auto release = std::make_shared<QSemaphore>();
    auto holding = std::make_shared<std::atomic<bool>>(false);
    struct Release
    {
        std::shared_ptr<QSemaphore> semaphore;
        ~Release() { semaphore->release(); }
    } atEnd{release};
    QVERIFY(handle->post([release, holding](DevDriver &) {
        *holding = true;
        release->acquire();
    }));
    while (!*holding && !deadline.hasExpired())
        QThread::msleep(5);
    QVERIFY(*holding);
    values.clear();
    QCoreApplication::processEvents();   // one turn of the event loop
    int analog0 = 0;
    double last = 0;
    for (const QList<QVariant> &v : std::as_const(values)) {
        if (v[0].toInt() == KindAnalog && v[1].toInt() == 0) {
            ++analog0;
            last = v[2].value<DevViewValue>().write;
        }
    }
    QCOMPARE(analog0, 1);   // the latest value only
    QVERIFY(last >= 10);   // the latest of the many
}

void TstDevBoardHandle::treeActionsRunOnTheBoardThread()
{
    DevBoardHandle *handle = startProbe();
    QVERIFY(handle);
    Driver::lastAction = -1;
    m_row->actionInfo();
    QTRY_COMPARE(Driver::lastAction.load(), int(TreeNode::ActionInfo));
    QVERIFY(Driver::lastActionThread.load() != QThread::currentThreadId());
}

void TstDevBoardHandle::closesWithTheBoard()
{
    QPointer<DevBoardHandle> handle = startProbe();
    QVERIFY(handle);
    QSignalSpy closed(handle.data(), &DevBoardHandle::signalClosed);
    m_board->drop();
    QTRY_COMPARE(closed.size(), 1);
    QVERIFY(!handle || !handle->isOpen());
    if (handle)
        QVERIFY(!handle->post([](DevDriver &) {}));
    // The row and its handle go with the connection.
    QTRY_VERIFY(!handle);
}

QTEST_GUILESS_MAIN(TstDevBoardHandle)
#include "tst_devboardhandle.moc"
