// Knob and encoder steps reach the simulator exactly once while the board's
// replies come late, go unanswered, come twice, or its connection drops and
// comes back. The device servers, the Ondrel and Pelcor drivers and the
// variable link run in this process; the plug-in program, the simulator
// stand-in and the emulated boards (boardemu) are processes of their own: an
// Ondrel on TCP, one on UDP and one on simulated USB, and a Pelcor on TCP.
// Each fault is armed for the first read whose reply carries steps, so it
// always meets steps in flight.
#include "support/BoardE2e.h"

#include "service/boards/avionics/PelcorDriver.h"
#include "service/boards/ondrel/Driver.h"
#include "service/devices/DevServerNetUdp.h"

#include <QElapsedTimer>
#include <QtTest>

#include <functional>
#include <memory>

using namespace SimRigTools;

namespace {

// One emulated board and what the simulator sees of its steps.
struct Board
{
    QString name;
    QStringList args;
    QString serial;
    QString event;          // the simulator event its steps become
    QString readCommand;    // the read whose reply carries them
    QStringList burst;      // one burst of steps, as boardemu takes it
    int burstSteps;
    bool eventPerStep;      // one event per step (the Pelcor), or the steps as the event's data
    std::unique_ptr<BoardTest::BoardProgram> program;
};

// The lines of one board's connection about replies no request asked for.
int droppedLines(const DevLogCapture &log, const QString &board)
{
    const QString conn = board.endsWith(QLatin1String("tcp")) ? QStringLiteral("DevServerNetTcpConn, ")
                         : board.endsWith(QLatin1String("udp")) ? QStringLiteral("DevServerNetUdpConn, ")
                                                                : QStringLiteral("DevServerUsbConn, ");
    const QString model = board.startsWith(QLatin1String("pelcor")) ? QStringLiteral("Pelcor") : QStringLiteral("Ondrel");
    int n = 0;
    for (const QString &line : log.lines())
        n += line.contains(conn + model) && line.contains(QLatin1String("board replies dropped")) ? 1 : 0;
    return n;
}

} // namespace

class TstStepsOnce : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void stepsInFlightCountOnce_data();
    void stepsInFlightCountOnce();
    void repliesSentTwiceAreDroppedWithOneLine_data();
    void repliesSentTwiceAreDroppedWithOneLine();

private:
    Board &board(const QString &name);
    int events(const Board &b);
    bool waitRunning(Board &b);
    // Sends `bursts` bursts of steps, then does `meanwhile`; true when they all
    // reached the simulator once, and no more came.
    bool stepsArriveOnce(Board &b, int bursts, QString *why, const std::function<void()> &meanwhile = {});

    BoardE2e m_e2e;
    QString m_hid;
    QList<Board *> m_boards;
    std::unique_ptr<DevLogCapture> m_log;
};

Board &TstStepsOnce::board(const QString &name)
{
    for (Board *b : std::as_const(m_boards)) {
        if (b->name == name)
            return *b;
    }
    qFatal("no board %s", qPrintable(name));
}

int TstStepsOnce::events(const Board &b)
{
    if (!b.eventPerStep)
        return m_e2e.rig->eventSum(b.event);
    // Steps back come as the decrement event of the same knob.
    const QString back = QString(b.event).replace(QLatin1String("_INC"), QLatin1String("_DEC"));
    int count = 0;
    for (const QString &line : m_e2e.rig->simctl({QStringLiteral("events")}).split(QLatin1Char('\n'))) {
        const QString name = line.section(QLatin1Char(' '), 0, 0);
        count += name == b.event ? 1 : name == back ? -1 : 0;
    }
    return count;
}

void TstStepsOnce::initTestCase()
{
    DevOndrel_v1_00::Driver::registerModel();
    DevPelcor_v1_00::Driver::registerModel();
    m_log = std::make_unique<DevLogCapture>();
    QList<BoardE2e::DeviceFile> files;
    const QStringList ondrel = {QStringLiteral("--model"), QStringLiteral("ondrel"), QStringLiteral("--reconnect"),
                                QStringLiteral("200")};
    const QStringList encoder = {QStringLiteral("encoder"), QStringLiteral("0"), QStringLiteral("300")};
    // With inputs and outputs the cycle reads other frames between two
    // encoder reads; with the encoders alone it reads them back to back.
    const struct
    {
        const char *name, *transport, *resources, *serial, *event;
    } ondrels[] = {{"ondrel-tcp", "tcp", "5:1,6:1,7:1", "01-05-78001", "HEADING_BUG_INC"},
                   {"ondrel-udp", "udp", "6:1", "01-05-78002", "VOR2_OBI_INC"},
                   {"ondrel-usb", "usb", "5:1,6:1", "01-05-78003", "ADF_CARD_INC"}};
    for (const auto &o : ondrels) {
        const QStringList args = ondrel + QStringList{QStringLiteral("-t"), QLatin1String(o.transport),
                                                      QStringLiteral("--resources"), QLatin1String(o.resources)};
        auto *b = new Board{QLatin1String(o.name), args,
                            QLatin1String(o.serial), QLatin1String(o.event), QStringLiteral("32"), encoder, 300, false,
                            std::make_unique<BoardTest::BoardProgram>()};
        m_boards << b;
        files << BoardE2e::DeviceFile{QStringLiteral("Ondrel v1.00_%1.json").arg(b->serial),
                                      {{QStringLiteral("ondrel_encoder_01"), BoardE2e::encoderScript(b->event)}}};
    }
    // The Pelcor's course knob of the first display unit: one event per step.
    m_boards << new Board{QStringLiteral("pelcor-tcp"),
                          {QStringLiteral("--model"), QStringLiteral("pelcor"), QStringLiteral("--reconnect"),
                           QStringLiteral("200")},
                          QStringLiteral("PE-78004"), QStringLiteral("VOR1_OBI_INC"), QStringLiteral("31"),
                          {QStringLiteral("knob"), QStringLiteral("10"), QStringLiteral("254")}, 254, true,
                          std::make_unique<BoardTest::BoardProgram>()};

    m_hid = QDir::temp().filePath(QStringLiteral("stepsonce-hid-%1").arg(QCoreApplication::applicationPid()));
    QVERIFY(QDir().mkpath(m_hid));
    qputenv("VE_TEST_HID_SIM_DIR", m_hid.toLocal8Bit());
    QVERIFY(m_e2e.start(files));
    const quint16 udpPort = m_e2e.devices->udpServer()->listenPort();
    QVERIFY(udpPort != 0);
    for (Board *b : std::as_const(m_boards)) {
        QStringList args = b->args + QStringList{QStringLiteral("--serial"), b->serial};
        if (b->args.contains(QStringLiteral("usb")))
            args << QStringLiteral("--hid-dir") << m_hid << QStringLiteral("--hid-name") << b->name;
        else
            args << QStringLiteral("--port")
                 << QString::number(b->args.contains(QStringLiteral("udp")) ? udpPort : m_e2e.tcpPort());
        QVERIFY(m_e2e.startBoard(*b->program, args));
    }
    QCOMPARE(board(QStringLiteral("pelcor-tcp")).program->send({QStringLiteral("report"), QStringLiteral("31")}),
             QStringLiteral("ok"));
    for (Board *b : std::as_const(m_boards))
        QVERIFY2(waitRunning(*b), qPrintable(b->name));
}

void TstStepsOnce::cleanupTestCase()
{
    m_e2e.stop();
    qDeleteAll(m_boards);
    m_boards.clear();
    QDir(m_hid).removeRecursively();
    m_log.reset();
}

bool TstStepsOnce::waitRunning(Board &b)
{
    // Running once a burst of steps goes through.
    const int before = events(b);
    b.program->send(b.burst);
    return waitFor([&] { return events(b) - before == b.burstSteps; }, 30000);
}

bool TstStepsOnce::stepsArriveOnce(Board &b, int bursts, QString *why, const std::function<void()> &meanwhile)
{
    const int before = events(b);
    for (int i = 0; i < bursts; ++i)
        b.program->send(b.burst);
    if (meanwhile)
        meanwhile();
    const int expected = bursts * b.burstSteps;
    const bool all = waitFor([&] { return events(b) - before >= expected; }, 30000);
    // Late replies and copies have had their time once the board read its
    // steps again twice. One step back sent after that reaches the simulator
    // after whatever they carried, and no copy of the steps before it can
    // stand in for it: the count ends one below the steps sent, or something
    // came twice.
    b.program->send({QStringLiteral("mark")});
    b.program->send({QStringLiteral("wait"), b.readCommand, QStringLiteral("5000")});
    b.program->send({QStringLiteral("mark")});
    b.program->send({QStringLiteral("wait"), b.readCommand, QStringLiteral("5000")});
    QStringList stepBack = b.burst;
    stepBack.last() = QStringLiteral("-1");
    b.program->send(stepBack);
    waitFor([&] { return events(b) - before == expected - 1; }, 30000);
    const int got = events(b) - before;
    *why = QStringLiteral("%1: %2 steps and one back sent, %3 reached the simulator").arg(b.name).arg(expected).arg(got);
    qInfo().noquote() << *why;
    if (!all || got != expected - 1)
        qInfo().noquote() << m_log->lines().mid(m_log->lines().size() - 30).join(QLatin1Char('\n'));
    return all && got == expected - 1;
}

void TstStepsOnce::stepsInFlightCountOnce_data()
{
    QTest::addColumn<QString>("board");
    QTest::addColumn<QStringList>("fault");
    QTest::addColumn<bool>("replug");
    const QStringList late = {QStringLiteral("late"), QStringLiteral("ms=700")};
    const QStringList lateTwice = late + QStringList{QStringLiteral("count=2")};
    const QStringList silent = {QStringLiteral("silent")};
    const QStringList drop = {QStringLiteral("drop")};
    for (const char *name : {"ondrel-tcp", "ondrel-udp", "pelcor-tcp"}) {
        QTest::addRow("%s late", name) << QString::fromLatin1(name) << late << false;
        QTest::addRow("%s late twice in a row", name) << QString::fromLatin1(name) << lateTwice << false;
        QTest::addRow("%s silent", name) << QString::fromLatin1(name) << silent << false;
        QTest::addRow("%s drop", name) << QString::fromLatin1(name) << drop << false;
    }
    // A USB read waits for its reply however long it takes; a board that never
    // answers is taken out and plugged in again.
    QTest::addRow("ondrel-usb late") << QStringLiteral("ondrel-usb") << late << false;
    QTest::addRow("ondrel-usb silent") << QStringLiteral("ondrel-usb") << silent << true;
    QTest::addRow("ondrel-usb drop") << QStringLiteral("ondrel-usb") << drop << false;
}

void TstStepsOnce::stepsInFlightCountOnce()
{
    QFETCH(QString, board);
    QFETCH(QStringList, fault);
    QFETCH(bool, replug);
    Board &b = this->board(board);
    const int count = fault.contains(QStringLiteral("count=2")) ? 2 : 1;
    QCOMPARE(b.program->send(QStringList{QStringLiteral("fault")} + fault
                             + QStringList{QStringLiteral("cmd=") + b.readCommand, QStringLiteral("steps=1")}),
             QStringLiteral("ok"));
    const auto replugged = [&] {
        // The board went silent on a read carrying steps, and the service waits for it.
        QVERIFY(waitFor([&] { return b.program->send({QStringLiteral("faults")}).contains(QStringLiteral("applied=1")); }));
        b.program->send({QStringLiteral("unplug")});
        b.program->send({QStringLiteral("plug")});
    };
    QString why;
    QVERIFY2(stepsArriveOnce(b, 3, &why, replug ? std::function<void()>(replugged) : nullptr), qPrintable(why));
    QVERIFY2(b.program->send({QStringLiteral("faults")}).contains(QStringLiteral("applied=%1").arg(count)),
             qPrintable(b.program->send({QStringLiteral("faults")})));
    b.program->send({QStringLiteral("faults"), QStringLiteral("clear")});
}

void TstStepsOnce::repliesSentTwiceAreDroppedWithOneLine_data()
{
    QTest::addColumn<QString>("board");
    for (const char *name : {"ondrel-tcp", "ondrel-udp", "ondrel-usb", "pelcor-tcp"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// Every reply that carries steps comes twice for a while: each copy is
// dropped, the steps count once, and the log has one line for it.
void TstStepsOnce::repliesSentTwiceAreDroppedWithOneLine()
{
    QFETCH(QString, board);
    Board &b = this->board(board);
    const int lines = droppedLines(*m_log, board);
    QElapsedTimer time;
    time.start();
    QCOMPARE(b.program->send({QStringLiteral("fault"), QStringLiteral("twice"), QStringLiteral("cmd=") + b.readCommand,
                              QStringLiteral("steps=1"), QStringLiteral("count=0")}),
             QStringLiteral("ok"));
    QString why;
    QVERIFY2(stepsArriveOnce(b, 3, &why), qPrintable(why));
    b.program->send({QStringLiteral("faults"), QStringLiteral("clear")});
    QTRY_VERIFY(droppedLines(*m_log, board) > lines);
    const int logged = droppedLines(*m_log, board) - lines;
    qInfo().noquote() << QStringLiteral("%1: %2 lines about dropped replies in %3 ms").arg(board).arg(logged).arg(time.elapsed());
    QVERIFY(logged <= 1 + time.elapsed() / 10000);
}

QTEST_MAIN(TstStepsOnce)
#include "tst_stepsonce.moc"
