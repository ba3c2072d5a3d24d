// The gauge drivers as bus slaves behind an emulated master on TCP: the setup
// sequence and the frames as the emulated boards record them, the pack test,
// the write-backs of the settings blocks, failed exchanges.
#include "GaugeBusFixture.h"

#include <QtTest>

#include <memory>

using namespace GaugeTest;

namespace {

QList<int> commandsFrom(BoardEngine *engine, quint32 from = 0)
{
    return BoardTest::commandsOf(engine->requests(from));
}

// The first request of `command` at or after position `from` of the list.
int indexOf(const QList<BoardRequest> &requests, int command, int from = 0)
{
    for (int i = from; i < requests.size(); ++i)
        if (requests[i].command == command)
            return i;
    return -1;
}

} // namespace

class TstGaugeDriver : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void setupSequenceAndOneFrame();
    void packTestModes_data();
    void packTestModes();
    void writeBacksAreReadBack();
    void saveBeforeTheReadBackIsKept();
    void refusedFrameIsSentAgain();
    void frameIsReadBeforeAnyWrite();

private:
    QString notes() const { return m_folder->root() + QStringLiteral("/notes.txt"); }
    // Device-events and gauge scripts that note their calls, with fixed results.
    void seed(int model, int address, const QString &gaugeBody);

    std::unique_ptr<DevTestFolder> m_folder;
    std::unique_ptr<GaugeBusRig> m_rig;
};

void TstGaugeDriver::initTestCase()
{
    m_folder = std::make_unique<DevTestFolder>();
    GaugeDrivers::registerModels();
}

void TstGaugeDriver::init()
{
    QFile::remove(notes());
    m_rig = std::make_unique<GaugeBusRig>(*m_folder);
    QVERIFY(m_rig->start());
}

void TstGaugeDriver::cleanup()
{
    m_rig.reset();
}

void TstGaugeDriver::seed(int model, int address, const QString &gaugeBody)
{
    const bool two = model == 3;
    const QString tagged = QStringLiteral("'%1'").arg(address);
    const QString events = QStringLiteral("function on_device_attach() %1 end\n"
                                          "function on_device_failure() %2 end\n")
                               .arg(BoardTest::noteStatement(notes(), QStringLiteral("'attach ' .. ") + tagged),
                                    BoardTest::noteStatement(notes(), QStringLiteral("'failure ' .. ") + tagged));
    const QString gauge = QStringLiteral("parameters = { aircraft = 'A', tag = 'Gauge %1', enabled = true, delay = 0 }\n"
                                         "function %2() %3 end\n%4")
                              .arg(address)
                              .arg(two ? QStringLiteral("quelt_init") : QStringLiteral("brimmet_init"),
                                   BoardTest::noteStatement(notes(), QStringLiteral("'init ' .. ") + tagged), gaugeBody);
    const QString name = two ? QStringLiteral("Quelt v1.00") : QStringLiteral("Brimmet v1.00");
    QVERIFY(BoardTest::writeDeviceFile(
        m_folder->devicesDir() + QStringLiteral("/%1_%2.json").arg(name, serialOf(model, address)),
        {{QStringLiteral("device_event"), events}, {two ? QStringLiteral("quelt") : QStringLiteral("brimmet"), gauge}}));
}

// 1, 21, 23, 24, 30, then one 31 with the script's positions and lamps and the
// board's own bytes; a frame that stays the same is not written again. The row
// shows the script's tag, or the board's when no script loaded.
void TstGaugeDriver::setupSequenceAndOneFrame()
{
    seed(3, 5, QStringLiteral("function quelt_inner_exec() return 0, 300, 1, 0 end\n"
                              "function quelt_outer_exec() return 0, 700 end"));
    seed(4, 9, QStringLiteral("function brimmet_exec() return 0, 1234, 0, 2 end"));
    EmulatedBoard *master = m_rig->masterBoard({slaveAt(5), slaveAt(9, 4), slaveAt(12, 4)});
    gaugeOf(master->slaveEngine(5))->setFrame(QByteArray::fromHex("11112222a55a0fc3"));
    master->slaveEngine(12)->setTag(QStringLiteral("Board twelve"));
    master->start();
    BoardEngine *quelt = master->slaveEngine(5);
    BoardEngine *brimmet = master->slaveEngine(9);
    QVERIFY(BoardTest::waitCommand(quelt, 31, 0, 15000));
    QVERIFY(BoardTest::waitCommand(brimmet, 31, 0, 15000));
    QTest::qWait(300);
    QCOMPARE(commandsFrom(quelt), QList<int>({1, 2, 1, 21, 23, 24, 30, 31}));   // two probes first
    QCOMPARE(commandsFrom(brimmet), QList<int>({1, 2, 1, 21, 23, 24, 30, 31}));
    QCOMPARE(quelt->lastWrite(31).toHex(), QByteArray("bc022c01a55a1fc3"));
    QCOMPARE(brimmet->lastWrite(31).toHex(), QByteArray("d2045afb"));
    QCOMPARE(gaugeOf(master->slaveEngine(12))->frameWrites(), 0);   // no script: nothing to send

    TreeNode *row = m_rig->connectionRow();
    QVERIFY(row);
    const QList<TreeNode *> slaves = m_rig->tree->children(row);
    QCOMPARE(slaves.size(), 3);
    QTRY_COMPARE(m_rig->tree->text(slaves[0], TreeColumnTag), QStringLiteral("Gauge 5"));
    QTRY_COMPARE(m_rig->tree->text(slaves[2], TreeColumnTag), QStringLiteral("Board twelve"));
    QCOMPARE(BoardTest::readLines(notes()).filter(QStringLiteral("attach 5")).size(), 1);
    QCOMPARE(BoardTest::readLines(notes()).filter(QStringLiteral("init 5")).size(), 1);
}

void TstGaugeDriver::packTestModes_data()
{
    QTest::addColumn<int>("onlyPackTest");
    QTest::addColumn<QList<int>>("start");
    QTest::newRow("then the settings") << 0 << QList<int>({1, 2, 1, 5, 6, 21, 23, 24, 30});
    QTest::newRow("pack test only") << 1 << QList<int>({1, 2, 1, 5, 6, 5, 6, 5, 6});
}

void TstGaugeDriver::packTestModes()
{
    QFETCH(int, onlyPackTest);
    QFETCH(QList<int>, start);
    Config::instance()->setInt(QStringLiteral("packTest.flags.enable"), 1);
    Config::instance()->setInt(QStringLiteral("packTest.flags.only_pack_test"), onlyPackTest);
    EmulatedBoard *master = m_rig->startMaster({slaveAt(3)});
    BoardEngine *slave = master->slaveEngine(3);
    QVERIFY(BoardTest::waitRequests(slave, quint32(start.size()), 15000));
    QCOMPARE(commandsFrom(slave).mid(0, start.size()), start);
    if (onlyPackTest) {
        QTest::qWait(200);
        QVERIFY(!commandsFrom(slave).contains(21));
    }
}

// A window's saves: command 22, 100 ms, command 25, 100 ms, then the blocks
// read again, both scripts loaded again, on_device_attach again and the frame
// read again.
void TstGaugeDriver::writeBacksAreReadBack()
{
    seed(3, 4, QStringLiteral("function quelt_inner_exec() return 0, 10, 0, 0 end"));
    EmulatedBoard *master = m_rig->startMaster({slaveAt(4)});
    BoardEngine *slave = master->slaveEngine(4);
    QVERIFY(BoardTest::waitCommand(slave, 31, 0, 15000));
    const quint32 mark = slave->requestCount();
    QVERIFY(GaugeDrivers::call(0, [](GaugeDriver &d) {
        d.setRs485Block(QByteArray::fromHex("0109"));
        d.setUserTag(QStringLiteral("Panel A"));
    }));
    QVERIFY(BoardTest::waitCommand(slave, 30, mark, 8000));
    const QList<BoardRequest> after = slave->requests(mark);
    QCOMPARE(BoardTest::commandsOf(after).mid(0, 6), QList<int>({22, 25, 21, 23, 24, 30}));
    QVERIFY2(after[1].atMs - after[0].atMs >= 100, qPrintable(QString::number(after[1].atMs - after[0].atMs)));
    QVERIFY2(after[2].atMs - after[1].atMs >= 100, qPrintable(QString::number(after[2].atMs - after[1].atMs)));
    QCOMPARE(gaugeOf(slave)->rs485().toHex(), QByteArray("0109"));
    QCOMPARE(slave->tag(), QStringLiteral("Panel A"));
    QCOMPARE(slave->block(BoardEngine::BlockTag).size(), 32);
    QTRY_COMPARE(BoardTest::readLines(notes()).filter(QStringLiteral("attach 4")).size(), 2);
    QCOMPARE(BoardTest::readLines(notes()).filter(QStringLiteral("init 4")).size(), 2);

    // The RS-485 block alone: 22, then the settings again.
    const quint32 second = slave->requestCount();
    QVERIFY(GaugeDrivers::call(0, [](GaugeDriver &d) { d.setRs485Block(QByteArray::fromHex("0000")); }));
    QVERIFY(BoardTest::waitCommand(slave, 30, second, 8000));
    QCOMPARE(BoardTest::commandsOf(slave->requests(second)).mid(0, 5), QList<int>({22, 21, 23, 24, 30}));

    // A tag cut to 31 bytes and its NUL; a refused write goes again at the
    // next step, and the slave's steps go on without a failure.
    BoardFault refuse;
    refuse.kind = BoardFault::Refuse;
    refuse.command = 25;
    slave->addFault(refuse);
    const quint32 third = slave->requestCount();
    QVERIFY(GaugeDrivers::call(0, [](GaugeDriver &d) { d.setUserTag(QString(40, QLatin1Char('x'))); }));
    QTRY_COMPARE_WITH_TIMEOUT(slave->tag(), QString(31, QLatin1Char('x')), 8000);
    QCOMPARE(BoardTest::commandsOf(slave->requests(third)).count(25), 2);
    QVERIFY(!m_rig->log->contains(QStringLiteral("Quelt v1.00 at:")));
    QVERIFY(!m_rig->log->contains(QStringLiteral("device answers again: Quelt v1.00")));

    // Refused every time: three tries, then dropped with one line; only the
    // last try fails the slave's step.
    refuse.count = 0;
    slave->addFault(refuse);
    const quint32 fourth = slave->requestCount();
    QVERIFY(GaugeDrivers::call(0, [](GaugeDriver &d) { d.setUserTag(QString(40, QLatin1Char('y'))); }));
    QVERIFY(m_rig->waitLine(QStringLiteral("Quelt v1.00 \"%1\", user tag block not written after 3 tries: the "
                                           "board refused it")
                                .arg(serialOf(3, 4)), 15000));
    QTRY_COMPARE_WITH_TIMEOUT(m_rig->log->count(QStringLiteral("device answers again: Quelt v1.00")), 1, 8000);
    QCOMPARE(BoardTest::commandsOf(slave->requests(fourth)).count(25), 3);
    QCOMPARE(m_rig->log->count(QStringLiteral("user tag block not written")), 1);
    QCOMPARE(slave->tag(), QString(31, QLatin1Char('x')));
}

// A save that comes between a write-back and the reading back of the
// settings is written next, not replaced by what the board still holds.
void TstGaugeDriver::saveBeforeTheReadBackIsKept()
{
    seed(3, 4, QStringLiteral("function quelt_inner_exec() return 0, 10, 0, 0 end"));
    EmulatedBoard *master = m_rig->startMaster({slaveAt(4)});
    BoardEngine *slave = master->slaveEngine(4);
    QVERIFY(BoardTest::waitCommand(slave, 31, 0, 15000));
    QVERIFY(GaugeDrivers::call(0, [](GaugeDriver &d) {
        d.setRs485Block(QByteArray::fromHex("0109"));
        d.setUserTag(QStringLiteral("First"));
    }));
    // Jobs run before the slave's poll: the first one that finds the read-back
    // next saves again.
    bool saved = false;
    QDeadlineTimer deadline(8000);
    while (!saved && !deadline.hasExpired())
        QVERIFY(GaugeDrivers::call(0, [&saved](GaugeDriver &d) {
            if (d.state() != GaugeDriver::StateSettings)
                return;
            d.setRs485Block(QByteArray::fromHex("0107"));
            d.setUserTag(QStringLiteral("Second"));
            saved = true;
        }));
    QVERIFY(saved);
    QTRY_COMPARE_WITH_TIMEOUT(gaugeOf(slave)->rs485().toHex(), QByteArray("0107"), 8000);
    QTRY_COMPARE_WITH_TIMEOUT(slave->tag(), QStringLiteral("Second"), 8000);
    QVERIFY(GaugeDrivers::call(0, [](GaugeDriver &d) { QCOMPARE(d.rs485Block().toHex(), QByteArray("0107")); }));
}

// A frame the board refused goes out again once the slave is polled again.
void TstGaugeDriver::refusedFrameIsSentAgain()
{
    seed(4, 6, QStringLiteral("function brimmet_exec() return 0, 321, 1, 0 end"));
    EmulatedBoard *master = m_rig->masterBoard({slaveAt(6, 4)});
    BoardEngine *slave = master->slaveEngine(6);
    BoardFault refuse;
    refuse.kind = BoardFault::Refuse;
    refuse.command = 31;
    slave->addFault(refuse);
    master->start();
    QVERIFY(m_rig->waitLine(QStringLiteral("Brimmet v1.00 at:6")));
    QTRY_VERIFY_WITH_TIMEOUT(slave->lastWrite(31).size() == 4, 6000);
    QCOMPARE(slave->lastWrite(31).toHex(), QByteArray("41015af7"));
    const QList<int> commands = commandsFrom(slave);
    QCOMPARE(commands.count(31), 2);
    QVERIFY(BoardTest::readLines(notes()).contains(QStringLiteral("failure 6")));
}

// A failed read of the board's frame is tried again before anything is written.
void TstGaugeDriver::frameIsReadBeforeAnyWrite()
{
    seed(3, 8, QStringLiteral("function quelt_outer_exec() return 0, 99 end"));
    EmulatedBoard *master = m_rig->masterBoard({slaveAt(8)});
    BoardEngine *slave = master->slaveEngine(8);
    BoardFault refuse;
    refuse.kind = BoardFault::Refuse;
    refuse.command = 30;
    slave->addFault(refuse);
    master->start();
    QVERIFY(BoardTest::waitCommand(slave, 31, 0, 15000));
    const QList<BoardRequest> record = slave->requests();
    const int first = indexOf(record, 30);
    const int second = indexOf(record, 30, first + 1);
    QVERIFY(first >= 0 && second > first);
    QVERIFY(!record[first].accepted);
    QVERIFY(record[second].accepted);
    QVERIFY(indexOf(record, 31) > second);
    QVERIFY(m_rig->log->contains(QStringLiteral("Quelt v1.00 at:5")));
    QCOMPARE(slave->lastWrite(31).toHex(), QByteArray("63000000a55a0fc3"));
}

QTEST_MAIN(TstGaugeDriver)
#include "tst_gaugedriver.moc"
