// A board keeps its link and loses no step when it refuses a save of its
// settings, or sends a late reply in pieces. The device servers, the Ondrel
// driver and the variable link run in this process; the plug-in program, the
// simulator stand-in and the emulated Ondrels (boardemu) are processes of
// their own: one on TCP, one on a serial line and one on simulated USB, each
// with a user tag and an encoder whose steps become a simulator event.
#include "support/BoardE2e.h"

#include "../devices/TreeRecorder.h"

#include "service/boards/ondrel/Driver.h"
#include "service/devices/DevBoardHandle.h"
#include "service/devices/DevServerSerial.h"
#include "service/devices/DevServerUsb.h"

#include <QtTest>

#include <memory>

using namespace SimRigTools;

namespace {

constexpr int TagWrite = 23;
constexpr int EncoderRead = 32;
constexpr int BurstSteps = 300;

struct Board
{
    QString name;       // its transport
    QString serial;
    QString event;      // the simulator event its steps become
    std::unique_ptr<BoardTest::BoardProgram> program;
};

} // namespace

class TstLinkFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void refusedSaveKeepsTheBoard_data();
    void refusedSaveKeepsTheBoard();
    void lateReplyInPiecesCountsOnce_data();
    void lateReplyInPiecesCountsOnce();

private:
    Board &board(const QString &name);
    TreeNode *serverRow(const Board &b) const;
    DevBoardHandle *handle(const Board &b) const;
    // A burst of steps reaches the simulator, each step once.
    bool stepsArriveOnce(Board &b, QString *why);
    int lines(const QString &text) const { return m_log->count(text); }

    std::unique_ptr<DevLogCapture> m_log;
    std::unique_ptr<TreeRecorder> m_tree;
    BoardE2e m_e2e;
    QString m_hid;
    QString m_pty;
    QList<Board *> m_boards;
};

Board &TstLinkFaults::board(const QString &name)
{
    for (Board *b : std::as_const(m_boards)) {
        if (b->name == name)
            return *b;
    }
    qFatal("no board %s", qPrintable(name));
}

TreeNode *TstLinkFaults::serverRow(const Board &b) const
{
    if (b.name == QLatin1String("serial"))
        return m_e2e.devices->serialServer()->node();
    if (b.name == QLatin1String("usb"))
        return m_e2e.devices->usbServer()->node();
    return m_e2e.devices->tcpServer()->node();
}

DevBoardHandle *TstLinkFaults::handle(const Board &b) const
{
    DevBoardHandle *open = nullptr;
    (void)QTest::qWaitFor([&] {
        for (TreeNode *row : m_tree->children(serverRow(b)))
            if (DevBoardHandle *h = DevBoardHandle::of(row); h && h->isOpen())
                open = h;
        return open != nullptr;
    }, 15000);
    return open;
}

void TstLinkFaults::initTestCase()
{
    DevOndrel_v1_00::Driver::registerModel();
    m_log = std::make_unique<DevLogCapture>();
    m_tree = std::make_unique<TreeRecorder>();
    const QString pid = QString::number(QCoreApplication::applicationPid());
    m_hid = QDir::temp().filePath(QStringLiteral("linkfaults-hid-") + pid);
    m_pty = QDir::temp().filePath(QStringLiteral("ttyLinkFaults-") + pid);
    QVERIFY(QDir().mkpath(m_hid));
    qputenv("VE_TEST_HID_SIM_DIR", m_hid.toLocal8Bit());
    // The serial board answers from a process of its own, and a serial line is
    // searched once: a reply past the deadline on a loaded machine must not
    // cost it its link.
    qputenv("VE_TEST_SERIAL_SLACK_MS", "2000");
    qputenv("VE_TEST_SERIAL_PORTS", m_pty.toLocal8Bit());

    const struct
    {
        const char *name, *serial, *event;
    } boards[] = {{"tcp", "01-05-79001", "HEADING_BUG_INC"},
                  {"serial", "01-05-79002", "VOR2_OBI_INC"},
                  {"usb", "01-05-79003", "ADF_CARD_INC"}};
    QList<BoardE2e::DeviceFile> files;
    for (const auto &b : boards) {
        m_boards << new Board{QLatin1String(b.name), QLatin1String(b.serial), QLatin1String(b.event),
                              std::make_unique<BoardTest::BoardProgram>()};
        files << BoardE2e::DeviceFile{QStringLiteral("Ondrel v1.00_%1.json").arg(QLatin1String(b.serial)),
                                      {{QStringLiteral("ondrel_encoder_01"), BoardE2e::encoderScript(QLatin1String(b.event))}}};
    }
    const auto args = [](const Board &b) {
        return QStringList{QStringLiteral("--model"), QStringLiteral("ondrel"), QStringLiteral("--serial"), b.serial,
                           QStringLiteral("--tag"), QStringLiteral("Before"), QStringLiteral("--resources"),
                           QStringLiteral("1:1,6:1"), QStringLiteral("-t"), b.name};
    };
    // The serial line is there before the service starts, as a serial board must be.
    Board &serial = board(QStringLiteral("serial"));
    QVERIFY(serial.program->start(args(serial) + QStringList{QStringLiteral("--pty"), m_pty}));
    QVERIFY(m_e2e.start(files));
    Board &tcp = board(QStringLiteral("tcp"));
    QVERIFY(m_e2e.startBoard(*tcp.program, args(tcp) + QStringList{QStringLiteral("--port"),
                                                                   QString::number(m_e2e.tcpPort()),
                                                                   QStringLiteral("--reconnect"),
                                                                   QStringLiteral("200")}));
    Board &usb = board(QStringLiteral("usb"));
    QVERIFY(m_e2e.startBoard(*usb.program, args(usb) + QStringList{QStringLiteral("--hid-dir"), m_hid,
                                                                   QStringLiteral("--hid-name"), usb.name}));
    for (Board *b : std::as_const(m_boards)) {
        QString why;
        QVERIFY2(stepsArriveOnce(*b, &why), qPrintable(why));
    }
}

void TstLinkFaults::cleanupTestCase()
{
    m_e2e.stop();
    for (Board *b : std::as_const(m_boards))
        b->program->process().terminate();
    qDeleteAll(m_boards);
    m_boards.clear();
    QDir(m_hid).removeRecursively();
    m_tree.reset();
    m_log.reset();
}

bool TstLinkFaults::stepsArriveOnce(Board &b, QString *why)
{
    const int before = m_e2e.rig->eventSum(b.event);
    b.program->send({QStringLiteral("encoder"), QStringLiteral("0"), QString::number(BurstSteps)});
    const bool all = waitFor([&] { return m_e2e.rig->eventSum(b.event) - before >= BurstSteps; }, 30000);
    // Anything late has come once the board was read twice more; one step
    // back sent then reaches the simulator after it, and no copy of the steps
    // before can stand in for it.
    for (int i = 0; i < 2; ++i) {
        b.program->send({QStringLiteral("mark")});
        b.program->send({QStringLiteral("wait"), QString::number(EncoderRead), QStringLiteral("5000")});
    }
    b.program->send({QStringLiteral("encoder"), QStringLiteral("0"), QStringLiteral("-1")});
    waitFor([&] { return m_e2e.rig->eventSum(b.event) - before == BurstSteps - 1; }, 30000);
    const int got = m_e2e.rig->eventSum(b.event) - before;
    *why = QStringLiteral("%1: %2 steps and one back sent, %3 reached the simulator").arg(b.name).arg(BurstSteps).arg(got);
    return all && got == BurstSteps - 1;
}

void TstLinkFaults::refusedSaveKeepsTheBoard_data()
{
    QTest::addColumn<QString>("board");
    QTest::addColumn<int>("refusals");  // 0: every time
    for (const char *name : {"tcp", "serial", "usb"}) {
        QTest::addRow("%s, refused every time", name) << QString::fromLatin1(name) << 0;
        QTest::addRow("%s, refused twice", name) << QString::fromLatin1(name) << 2;
    }
}

// A save the board refuses is tried three times without costing the link:
// refused every time, it is given up with one ERROR line naming the board and
// the block; refused twice, the third try stores it. Either way the board
// keeps its connection and its steps reach the simulator.
void TstLinkFaults::refusedSaveKeepsTheBoard()
{
    QFETCH(QString, board);
    QFETCH(int, refusals);
    Board &b = this->board(board);
    const int connections = b.program->connections();
    const int closed = lines(QStringLiteral("device closed: Ondrel v1.00"));
    const int failedSteps = lines(QStringLiteral("Ondrel v1.00 at:"));
    const QString given = QStringLiteral("[ERROR] Ondrel v1.00 \"%1\", user tag block not written after 3 tries: "
                                         "the board refused it")
                              .arg(b.serial);
    const int givenUp = lines(given);
    const QByteArray tag = QStringLiteral("Saved %1").arg(refusals).toLatin1();
    QCOMPARE(b.program->send({QStringLiteral("fault"), QStringLiteral("refuse"),
                              QStringLiteral("cmd=%1").arg(TagWrite), QStringLiteral("count=%1").arg(refusals)}),
             QStringLiteral("ok"));
    DevBoardHandle *h = handle(b);
    QVERIFY(h);
    QVERIFY(h->post([tag](DevDriver &d) { d.setSettingsBlock(DevDriver::SettingsUserTag, tag); }));
    const auto applied = [&](int n) {
        return b.program->send({QStringLiteral("faults")}).contains(QStringLiteral("applied=%1").arg(n));
    };
    if (refusals == 0) {
        QVERIFY2(waitFor([&] { return lines(given) > givenUp; }, 30000), qPrintable(b.program->send({QStringLiteral("faults")})));
        QVERIFY(applied(3));
        QCOMPARE(lines(given) - givenUp, 1);
        QVERIFY(b.program->send({QStringLiteral("info")}).contains(QStringLiteral("tag 'Before'")));
    } else {
        QVERIFY2(waitFor([&] { return b.program->send({QStringLiteral("info")}).contains(
                                   QStringLiteral("tag '%1'").arg(QLatin1String(tag))); }, 30000),
                 qPrintable(b.program->send({QStringLiteral("info")})));
        QVERIFY(applied(2));
        QCOMPARE(lines(given), givenUp);
    }
    b.program->send({QStringLiteral("faults"), QStringLiteral("clear")});
    QString why;
    QVERIFY2(stepsArriveOnce(b, &why), qPrintable(why));
    QCOMPARE(b.program->connections(), connections);
    QCOMPARE(lines(QStringLiteral("device closed: Ondrel v1.00")), closed);
    QCOMPARE(lines(QStringLiteral("Ondrel v1.00 at:")), failedSteps);
}

void TstLinkFaults::lateReplyInPiecesCountsOnce_data()
{
    QTest::addColumn<QString>("board");
    QTest::newRow("tcp") << QStringLiteral("tcp");
    QTest::newRow("serial") << QStringLiteral("serial");
}

// The board holds the reply to a read that carries steps and sends it behind
// its next reply, in two writes 40 ms apart: the read it answers timed out
// (that one failed step), the first part waits when the next request is due.
// The reply is taken whole, its steps count once, no other step fails and the
// link stays up.
void TstLinkFaults::lateReplyInPiecesCountsOnce()
{
    QFETCH(QString, board);
    Board &b = this->board(board);
    const int connections = b.program->connections();
    const int failedSteps = lines(QStringLiteral("Ondrel v1.00 at:"));
    QCOMPARE(b.program->send({QStringLiteral("fault"), QStringLiteral("pieces"),
                              QStringLiteral("cmd=%1").arg(EncoderRead), QStringLiteral("steps=1"),
                              QStringLiteral("ms=40")}),
             QStringLiteral("ok"));
    QString why;
    QVERIFY2(stepsArriveOnce(b, &why), qPrintable(why));
    QVERIFY(b.program->send({QStringLiteral("faults")}).contains(QStringLiteral("applied=1")));
    b.program->send({QStringLiteral("faults"), QStringLiteral("clear")});
    QCOMPARE(lines(QStringLiteral("Ondrel v1.00 at:")) - failedSteps, 1);
    QCOMPARE(b.program->connections(), connections);
}

QTEST_MAIN(TstLinkFaults)
#include "tst_linkfaults.moc"
