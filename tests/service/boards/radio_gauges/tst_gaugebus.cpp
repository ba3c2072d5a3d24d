// The RS-485 bus behind a master board on the real TCP device server, against
// an emulated master with gauge boards on its bus: discovery, round-robin
// polling between the master's steps, suspension of a slave that fails, and
// malformed or missing replies.
#include "GaugeBusFixture.h"

#include "service/devices/DevServerBus485.h"

#include <QElapsedTimer>
#include <QtTest>

#include <memory>

using namespace GaugeTest;


class TstGaugeBus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void discoveryFindsTheSlavesInOrder();
    void stopDuringDiscoveryEndsItAtOnce();
    void foreignModelsAreSkipped();
    void gaugeBoardOnTcpIsRefused();
    void failingSlaveIsSuspendedAndComesBack();
    void replyFromAnotherAddress();
    void replyOfTheWrongLength();
    void slaveThatAnswersOnlyItsIdentity();
    void masterDropsDuringDiscovery();
    void masterFallsSilentDuringDiscovery();
    void discoveryGoesOnOnceTheMasterAnswers_data();
    void discoveryGoesOnOnceTheMasterAnswers();

private:
    std::unique_ptr<DevTestFolder> m_folder;
    std::unique_ptr<GaugeBusRig> m_rig;
};

void TstGaugeBus::initTestCase()
{
    m_folder = std::make_unique<DevTestFolder>();
    GaugeDrivers::registerModels();
}

void TstGaugeBus::init()
{
    m_rig = std::make_unique<GaugeBusRig>(*m_folder);
    QVERIFY(m_rig->start());
}

void TstGaugeBus::cleanup()
{
    m_rig.reset();
}

void TstGaugeBus::discoveryFindsTheSlavesInOrder()
{
    m_rig->startMaster({slaveAt(254), slaveAt(17, 4), slaveAt(1)});
    const QString path = QStringLiteral("Velmora/Services/Devices/DevServerNetTcp/DevServerNetTcpConn/DevServerBus485");
    QVERIFY(m_rig->waitLine(path + QStringLiteral(", device found: Quelt v1.00, address: 254, id: 2")));
    QVERIFY(m_rig->waitRouted(254, 4));   // polled after discovery: identify and settings
    const QStringList lines = m_rig->log->lines();
    const QStringList expected = {
        path + QStringLiteral(", start and detecting devices from 1 to 254."),
        path + QStringLiteral(", device found: Quelt v1.00, address:   1, id: 0"),
        path + QStringLiteral(", device found: Brimmet v1.00, address:  17, id: 1"),
        path + QStringLiteral(", device found: Quelt v1.00, address: 254, id: 2"),
    };
    int at = -1;
    for (const QString &e : expected) {
        int found = -1;
        for (int i = at + 1; i < lines.size() && found < 0; ++i)
            if (lines[i].endsWith(e))
                found = i;
        QVERIFY2(found > at, qPrintable(e));
        at = found;
    }

    // Every address probed once, in ascending order, before any slave is polled.
    const QList<BoardRequest> record = m_rig->master->engine()->requests();
    QList<int> probed;
    for (const BoardRequest &r : record)
        if (headerByte(r, 0) == 3 && r.command == 1 && (probed.isEmpty() || probed.last() != headerByte(r, 2)))
            probed << headerByte(r, 2);
    QCOMPARE(probed.mid(0, 254).size(), 254);
    for (int a = 1; a <= 254; ++a)
        QCOMPARE(probed.value(a - 1), a);

    // Rows: the slaves under the master's row; the progress left the Tag column.
    QTRY_VERIFY(m_rig->connectionRow() != nullptr);
    TreeNode *row = m_rig->connectionRow();
    QTRY_COMPARE(m_rig->tree->text(row, TreeColumnTag), QString());
    const QList<TreeNode *> slaves = m_rig->tree->children(row);
    QCOMPARE(slaves.size(), 3);
    const QStringList items = {QStringLiteral("Quelt v1.00"), QStringLiteral("Brimmet v1.00"), QStringLiteral("Quelt v1.00")};
    const QStringList addresses = {QStringLiteral("RS485 Addr: 1"), QStringLiteral("RS485 Addr: 17"),
                                   QStringLiteral("RS485 Addr: 254")};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(m_rig->tree->text(slaves[i], TreeColumnItem), items[i]);
        QCOMPARE(m_rig->tree->text(slaves[i], TreeColumnAddress), addresses[i]);
        QCOMPARE(m_rig->tree->text(slaves[i], TreeColumnState), TreeNode::stateText(2));
        QCOMPARE(m_rig->tree->text(slaves[i], TreeColumnIcon), QStringLiteral("://FeatherIcons/share-2.svg"));
    }

    // Round robin after the last probe: the master's step, slave 1, the master,
    // slave 17, the master, slave 254, ...
    const QList<BoardRequest> all = m_rig->master->engine()->requests();
    int start = 0;
    for (int i = 0; i < all.size(); ++i)
        if (headerByte(all[i], 0) == 3 && headerByte(all[i], 2) == 254 && all[i].command == 2)
            start = i + 1;
    const QList<int> order = turns(all.mid(start));
    QVERIFY2(order.size() >= 12, qPrintable(QString::number(order.size())));
    QCOMPARE(order.mid(0, 12), QList<int>({0, 1, 0, 17, 0, 254, 0, 1, 0, 17, 0, 254}));
}

void TstGaugeBus::stopDuringDiscoveryEndsItAtOnce()
{
    m_rig->startMaster({slaveAt(2), slaveAt(200)}, 20);
    QVERIFY(m_rig->waitRouted(60, 1));
    QElapsedTimer timer;
    timer.start();
    m_rig->devices->stop();
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    const QList<BoardRequest> record = m_rig->master->engine()->requests();
    int highest = 0;
    for (const BoardRequest &r : record)
        if (headerByte(r, 0) == 3)
            highest = qMax(highest, int(headerByte(r, 2)));
    QVERIFY2(highest < 100, qPrintable(QString::number(highest)));
    QVERIFY(routedTo(record, 200).isEmpty());
    // The slave found so far is closed with the bus, before the master.
    QVERIFY(m_rig->log->contains(QStringLiteral("DevServerBus485, stop and closing devices.")));
    QVERIFY(m_rig->log->contains(QStringLiteral("DevServerBus485, device closed: Quelt v1.00, id:0")));
    QVERIFY(m_rig->log->contains(QStringLiteral("device closed: Master v2.00")));
    QCOMPARE(BusMasterDriver::steps.load(), 0);   // no poll step after the stop
}

void TstGaugeBus::foreignModelsAreSkipped()
{
    m_rig->startMaster({slaveAt(5, 1, 1, 0), slaveAt(9, 3, 2, 0), slaveAt(10, 4, 1, 1), slaveAt(12, 4)});
    QVERIFY(m_rig->waitRouted(12, 3));
    QVERIFY(m_rig->log->contains(QStringLiteral("device found: Brimmet v1.00, address:  12, id: 0")));
    QCOMPARE(m_rig->log->count(QStringLiteral("DevServerBus485, device found:")), 1);
    QVERIFY(m_rig->log->contains(QStringLiteral("device skipped: model 1 v1.0, address:   5")));
    QVERIFY(m_rig->log->contains(QStringLiteral("device skipped: model 3 v2.0, address:   9")));
    QVERIFY(m_rig->log->contains(QStringLiteral("device skipped: model 4 v1.1, address:  10")));
    // Never polled: only the two probes reached them.
    for (int a : {5, 9, 10})
        QCOMPARE(routedTo(m_rig->master->engine()->requests(), a).size(), 2);
}

// Over TCP a gauge board only hangs on a bus: connected directly, it gets no driver.
void TstGaugeBus::gaugeBoardOnTcpIsRefused()
{
    EmulatedBoard::Options o;
    o.model = 3;
    o.port = m_rig->devices->tcpServer()->listenPort();
    EmulatedBoard board(o);
    board.start();
    QVERIFY(BoardTest::waitCommand(board.engine(), 2, 0, 8000));
    QTest::qWait(200);
    QVERIFY(!m_rig->log->contains(QStringLiteral("device found")));
    QVERIFY(!BoardTest::commandsOf(board.engine()->requests()).contains(21));
    board.stop();
}

// A slave that stops answering is left alone for 2000 ms at a time while the
// master and the other slave go on, and is polled again when it answers.
void TstGaugeBus::failingSlaveIsSuspendedAndComesBack()
{
    QVERIFY(m_rig->seedMoving(3, 3));
    QVERIFY(m_rig->seedMoving(4, 4));
    m_rig->startMaster({slaveAt(3), slaveAt(4, 4)});
    BoardEngine *three = m_rig->master->slaveEngine(3);
    BoardEngine *four = m_rig->master->slaveEngine(4);
    QTRY_VERIFY_WITH_TIMEOUT(gaugeOf(three)->frameWrites() > 5 && gaugeOf(four)->frameWrites() > 5, 15000);

    BoardFault silent;
    silent.kind = BoardFault::Silent;
    silent.count = 0;
    three->addFault(silent);
    QVERIFY(m_rig->waitLine(QStringLiteral("device suspended: Quelt v1.00, address:   3")));
    const int fourBefore = gaugeOf(four)->frameWrites();
    const int masterBefore = BusMasterDriver::steps.load();
    // The next try comes about 2000 ms after the failure, and fails again.
    // The slave's own record has both: the master may have taken the failed
    // request before the fault was there, and the slave met it after.
    const auto silentTries = [three] {
        QList<BoardRequest> tries;
        for (const BoardRequest &r : three->requests())
            if (r.fault == QLatin1String("silent"))
                tries << r;
        return tries;
    };
    QVERIFY(QTest::qWaitFor([&] { return silentTries().size() >= 2; }, 5000));
    const QList<BoardRequest> tries = silentTries();
    const qint64 gap = tries[1].atMs - tries[0].atMs;
    QVERIFY2(gap >= 1900 && gap < 3500, qPrintable(QString::number(gap)));
    QVERIFY(gaugeOf(four)->frameWrites() > fourBefore + 20);
    QVERIFY(BusMasterDriver::steps.load() > masterBefore + 20);
    QCOMPARE(m_rig->log->count(QStringLiteral("device suspended: Quelt v1.00")), 1);

    three->clearFaults();
    const int threeBefore = gaugeOf(three)->frameWrites();
    QVERIFY(m_rig->waitLine(QStringLiteral("device answers again: Quelt v1.00, address:   3"), 5000));
    QTRY_VERIFY_WITH_TIMEOUT(gaugeOf(three)->frameWrites() > threeBefore + 5, 5000);
    QVERIFY(!m_rig->log->contains(QStringLiteral("device closed")));
}

// A routed reply naming another slave is refused with one line; the slave is
// suspended and picks up again, the master never notices.
void TstGaugeBus::replyFromAnotherAddress()
{
    m_rig->startMaster({slaveAt(5)});
    QVERIFY(BoardTest::waitCommand(m_rig->master->slaveEngine(5), 30));   // in its cycle
    BoardFault wrong;
    wrong.kind = BoardFault::WrongAddress;
    wrong.command = 30;
    wrong.value = 9;
    m_rig->master->engine()->addFault(wrong);
    // The frame is read again after a write-back: ask for one.
    QVERIFY(GaugeDrivers::call(0, [](GaugeDriver &d) { d.setUserTag(QStringLiteral("Re-read")); }));
    QVERIFY(m_rig->waitLine(QStringLiteral("DevServerBus485, address   5: reply from address 9 refused.")));
    QVERIFY(m_rig->log->contains(QStringLiteral("Quelt v1.00 at:5")));
    QVERIFY(m_rig->waitLine(QStringLiteral("device answers again: Quelt v1.00, address:   5"), 6000));
    QVERIFY(!m_rig->log->contains(QStringLiteral("device closed")));
    QTRY_COMPARE(m_rig->master->slaveEngine(5)->tag(), QStringLiteral("Re-read"));
}

// A reply whose length byte is not the one asked: refused with one line, its
// bytes taken off the stream, so the master and the bus go on.
void TstGaugeBus::replyOfTheWrongLength()
{
    QVERIFY(m_rig->seedMoving(4, 6));
    BoardFault longer;
    longer.kind = BoardFault::WrongLength;
    longer.command = 23;
    longer.value = -1;
    m_rig->masterBoard({slaveAt(6, 4)});
    m_rig->master->engine()->addFault(longer);
    m_rig->master->start();
    QVERIFY(m_rig->waitLine(QStringLiteral("DevServerBus485, address   6: reply of 37 bytes refused.")));
    QVERIFY(m_rig->log->contains(QStringLiteral("Brimmet v1.00 at:3")));
    // In step: the slave gets through its settings on the next try and moves.
    QTRY_VERIFY_WITH_TIMEOUT(gaugeOf(m_rig->master->slaveEngine(6))->frameWrites() > 3, 8000);
    const int steps = BusMasterDriver::steps.load();
    QTRY_VERIFY(BusMasterDriver::steps.load() > steps + 10);
    QVERIFY(!m_rig->log->contains(QStringLiteral("device closed")));
}

// A slave that answers its identity but refuses its settings keeps being tried
// and suspended; its stored scripts are untouched; the other slave works.
void TstGaugeBus::slaveThatAnswersOnlyItsIdentity()
{
    QVERIFY(m_rig->seedMoving(3, 7));
    QVERIFY(m_rig->seedMoving(4, 8));
    const QString file = m_rig->folder.devicesDir() + QStringLiteral("/Quelt v1.00_%1.json").arg(serialOf(3, 7));
    QFile before(file);
    QVERIFY(before.open(QIODevice::ReadOnly));
    const QByteArray stored = before.readAll();
    before.close();
    m_rig->masterBoard({slaveAt(7), slaveAt(8, 4)});
    BoardFault refuse;
    refuse.kind = BoardFault::Refuse;
    refuse.command = 21;
    refuse.count = 0;
    m_rig->master->slaveEngine(7)->addFault(refuse);
    m_rig->master->start();
    QVERIFY(m_rig->waitLine(QStringLiteral("device found: Quelt v1.00, address:   7, id: 0")));
    QVERIFY(m_rig->waitLine(QStringLiteral("device suspended: Quelt v1.00, address:   7")));
    QVERIFY(m_rig->log->contains(QStringLiteral("Quelt v1.00 at:2")));
    QTRY_VERIFY_WITH_TIMEOUT(gaugeOf(m_rig->master->slaveEngine(8))->frameWrites() > 10, 8000);
    QVERIFY(m_rig->waitRouted(7, 5, 6000));   // tried again after its suspension
    m_rig->devices->stop();
    QFile after(file);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), stored);
}

// The master goes away while the bus is being probed: the connection ends
// the discovery at once, with its slaves closed and their files as they were.
void TstGaugeBus::masterDropsDuringDiscovery()
{
    QVERIFY(m_rig->seedMoving(3, 2));
    const QString file = m_rig->folder.devicesDir() + QStringLiteral("/Quelt v1.00_%1.json").arg(serialOf(3, 2));
    QFile before(file);
    QVERIFY(before.open(QIODevice::ReadOnly));
    const QByteArray stored = before.readAll();
    before.close();
    m_rig->startMaster({slaveAt(2)}, 10);
    QVERIFY(m_rig->waitRouted(40, 1));
    m_rig->master->drop();
    QVERIFY(m_rig->waitLine(QStringLiteral("DevServerBus485, discovery stopped at address"), 3000));
    QVERIFY(m_rig->waitLine(QStringLiteral("DevServerBus485, device closed: Quelt v1.00, id:0"), 3000));
    QVERIFY(m_rig->waitLine(QStringLiteral("device closed: Master v2.00"), 3000));
    QCOMPARE(BusMasterDriver::steps.load(), 0);
    QFile after(file);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), stored);
}

// A master on UDP that stops answering during discovery: one line says so; a
// stop still ends the connection at once.
void TstGaugeBus::masterFallsSilentDuringDiscovery()
{
    EmulatedBoard *master = m_rig->startMaster({slaveAt(2)}, 1, EmulatedBoard::Udp);
    QVERIFY(m_rig->waitRouted(20, 1));
    BoardFault silent;
    silent.kind = BoardFault::Silent;
    silent.count = 0;
    master->engine()->addFault(silent);
    QVERIFY(m_rig->waitLine(QStringLiteral("DevServerBus485, no reply from the master since address"), 8000));
    QElapsedTimer timer;
    timer.start();
    m_rig->devices->stop();
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(m_rig->log->contains(QStringLiteral("DevServerBus485, device closed: Quelt v1.00, id:0")));
}

void TstGaugeBus::discoveryGoesOnOnceTheMasterAnswers_data()
{
    QTest::addColumn<int>("transport");
    QTest::newRow("tcp") << int(EmulatedBoard::Tcp);
    QTest::newRow("udp") << int(EmulatedBoard::Udp);
}

// The master leaves four presence reads unanswered near address 100 (three
// probes and its own), enough to pause the discovery, and answers its next
// step: the discovery goes on between the master's steps from the first probe
// left unanswered, so the slave at 101 and the one above are found without a
// reconnect, and the slave found before keeps its place.
void TstGaugeBus::discoveryGoesOnOnceTheMasterAnswers()
{
    QFETCH(int, transport);
    EmulatedBoard *master = m_rig->masterBoard({slaveAt(2), slaveAt(101, 4), slaveAt(200)}, 1,
                                               EmulatedBoard::Transport(transport));
    BoardFault silent;
    silent.kind = BoardFault::Silent;
    silent.command = 1;
    silent.after = 100;
    silent.count = 4;
    master->engine()->addFault(silent);
    master->start();

    QVERIFY(m_rig->waitLine(QStringLiteral("DevServerBus485, no reply from the master since address")));
    QVERIFY(m_rig->waitLine(QStringLiteral("DevServerBus485, discovery taken up again at address")));
    QVERIFY(m_rig->waitLine(QStringLiteral("device found: Quelt v1.00, address: 200, id: 2")));
    QVERIFY(m_rig->waitRouted(254, 1));
    QVERIFY(m_rig->log->contains(QStringLiteral("device found: Quelt v1.00, address:   2, id: 0")));
    QVERIFY(m_rig->log->contains(QStringLiteral("device found: Brimmet v1.00, address: 101, id: 1")));
    QCOMPARE(m_rig->log->count(QStringLiteral("DevServerBus485, device found:")), 3);
    QCOMPARE(m_rig->log->count(QStringLiteral("device found: Master v2.00")), 1);
    QVERIFY(!m_rig->log->contains(QStringLiteral("device closed")));

    // From the pause on: a few addresses at a time between the master's own
    // steps, while the slave found before is polled in its turn.
    const QList<BoardRequest> all = master->engine()->requests();
    int from = 0;
    for (int i = 0; i < all.size(); ++i)
        if (!all[i].fault.isEmpty())
            from = i + 1;
    QVERIFY(from > 0);
    int probesInARow = 0;
    int mostInARow = 0;
    bool slavePolled = false;
    for (const BoardRequest &r : all.mid(from)) {
        const int byte0 = headerByte(r, 0);
        if (byte0 != 3 && byte0 != 4) {
            probesInARow = 0;
            continue;
        }
        const int address = headerByte(r, 2);
        slavePolled = slavePolled || address == 2;
        if (r.command == 1 && address != 2 && address != 101 && address != 200)
            mostInARow = qMax(mostInARow, ++probesInARow);
        if (address == 254)
            break;
    }
    QVERIFY2(mostInARow <= DevServerBus485::ResumedProbesPerStep, qPrintable(QString::number(mostInARow)));
    QVERIFY(slavePolled);
    QTRY_VERIFY(m_rig->connectionRow() != nullptr);
    const QList<TreeNode *> slaves = m_rig->tree->children(m_rig->connectionRow());
    QCOMPARE(slaves.size(), 3);
    QCOMPARE(m_rig->tree->text(slaves[0], TreeColumnAddress), QStringLiteral("RS485 Addr: 2"));
    QCOMPARE(m_rig->tree->text(slaves[1], TreeColumnAddress), QStringLiteral("RS485 Addr: 101"));
    QCOMPARE(m_rig->tree->text(slaves[2], TreeColumnAddress), QStringLiteral("RS485 Addr: 200"));
}

QTEST_MAIN(TstGaugeBus)
#include "tst_gaugebus.moc"
