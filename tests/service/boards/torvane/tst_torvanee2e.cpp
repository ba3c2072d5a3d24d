// The Torvane radio panel end to end: the device server, the Torvane driver and
// the variable link in this process; the plug-in program, the simulator
// stand-in and the emulated panel (boardemu) as separate processes. Simulator
// values reach the panel's displays and lamps as a person reads them, and the
// panel's knobs and keys reach the simulator through the plug-in's translation.
#include "support/BoardE2e.h"

#include "service/boards/radio_gauges/torvane/Driver.h"

#include <QtTest>

#include <memory>

using namespace SimRigTools;

namespace {

// Passed to the emulated panel through --serial.
const QString Serial = QStringLiteral("01-01-40001");

} // namespace

// All tests share one panel and one simulator set up in initTestCase. A test that changes shared
// state, such as the bus voltage, sets it back before it ends.
class TstTorvaneE2e : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void simulatorValuesShowOnTheDisplays_data();
    void simulatorValuesShowOnTheDisplays();
    void lowBusVoltsDarkenThePanel();
    void knobsReachTheSimulator();
    void keysReachTheSimulator();

private:
    QString board(const QStringList &command) { return m_board.send(command); }
    bool setControl(const QString &control, int value);
    bool waitDisplay(const QString &display, const QString &shown, int timeoutMs = 8000);
    int eventCount(const QString &name);

    BoardE2e m_e2e;
    SimRig *m_rig = nullptr;
    BoardTest::BoardProgram m_board;
};

// The driver is registered before the servers start, so the device server can build it when the
// panel connects. The simulator is powered before the panel starts.
void TstTorvaneE2e::initTestCase()
{
    DevTorvane_v4_00::Driver::registerModel();
    QVERIFY(m_e2e.start({}));
    m_rig = m_e2e.rig.get();
    // Avionics powered (the bus volts this plug-in build reads): every unit
    // then follows its own switch.
    m_rig->simctl({QStringLiteral("set"), QStringLiteral("AVIONICS MASTER SWITCH"), QStringLiteral("1")});
    m_rig->simctl({QStringLiteral("set"), QStringLiteral("ELECTRICAL MAIN BUS VOLTAGE"), QStringLiteral("28")});
    QVERIFY(m_e2e.startBoard(m_board, {QStringLiteral("--model"), QStringLiteral("torvane"), QStringLiteral("--serial"),
                                       Serial, QStringLiteral("--port"), QString::number(m_e2e.tcpPort())}));
    // Every unit switched on at the panel: the autopilot's altitude display
    // lights once its switch reached the simulator and came back.
    for (const char *control : {"sel_pwr_audio", "sel_pwr_com1", "sel_pwr_com2", "sel_pwr_nav1", "sel_pwr_nav2",
                                "sel_pwr_dme", "sel_sel_dme", "sel_pwr_adf", "sel_pwr_ap"})
        QVERIFY(setControl(QLatin1String(control), 1));
    QVERIFY(setControl(QStringLiteral("sw_xpdr"), 1));
    // The displays listing is printed on failure to show what the panel held.
    QVERIFY2(waitDisplay(QStringLiteral("ap.alt"), QStringLiteral("    0"), 15000), qPrintable(board({"displays"})));
}

void TstTorvaneE2e::cleanupTestCase()
{
    m_e2e.stop();
}

// code starts at -1, so a send that does not set it counts as a failure; only 0 counts as success.
bool TstTorvaneE2e::setControl(const QString &control, int value)
{
    int code = -1;
    m_board.send({QStringLiteral("set"), control, QString::number(value)}, &code);
    return code == 0;
}

// A null shown means the display is dark. Example: ("com1.active", "11825") looks for the line
// com1.active "11825", and ("com1.active", QString()) looks for com1.active dark. An empty but
// non-null string would be looked for as two quotes.
bool TstTorvaneE2e::waitDisplay(const QString &display, const QString &shown, int timeoutMs)
{
    const QString line = display + QLatin1Char(' ') + (shown.isNull() ? QStringLiteral("dark") : QLatin1Char('"') + shown + QLatin1Char('"'));
    return waitFor([&] { return board({QStringLiteral("displays")}).split(QLatin1Char('\n')).contains(line); },
                   timeoutMs);
}

// Counts the lines whose first space-separated field is exactly name; each match adds the bool as
// 0 or 1.
int TstTorvaneE2e::eventCount(const QString &name)
{
    int count = 0;
    for (const QString &line : m_rig->simctl({QStringLiteral("events")}).split(QLatin1Char('\n')))
        count += line.section(QLatin1Char(' '), 0, 0) == name;
    return count;
}

// The rows fix the formatting the panel shows. A COM or NAV frequency in Hz keeps its first five
// digits (135975000 shows 13597). A value out of band shows dashes. The transponder is zero-padded
// to four digits in five places (7 shows " 0007"). The DME distance shows tenths (12.34 shows
// 123). The autopilot values are clamped to 99999 and -9999.
void TstTorvaneE2e::simulatorValuesShowOnTheDisplays_data()
{
    QTest::addColumn<QString>("variable");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("shown");
    QTest::newRow("COM1 active") << "COM ACTIVE FREQUENCY:1" << "118250000" << "com1.active" << "11825";
    QTest::newRow("COM1 standby") << "COM STANDBY FREQUENCY:1" << "121500000" << "com1.standby" << "12150";
    QTest::newRow("COM2 active") << "COM ACTIVE FREQUENCY:2" << "135975000" << "com2.active" << "13597";
    QTest::newRow("NAV1 active") << "NAV ACTIVE FREQUENCY:1" << "110500000" << "nav1.active" << "11050";
    QTest::newRow("NAV2 standby") << "NAV STANDBY FREQUENCY:2" << "117950000" << "nav2.standby" << "11795";
    QTest::newRow("COM1 out of band") << "COM ACTIVE FREQUENCY:1" << "100000000" << "com1.active" << "-----";
    QTest::newRow("ADF") << "ADF ACTIVE FREQUENCY:1" << "350000" << "adf" << " 3500";
    QTest::newRow("transponder") << "TRANSPONDER CODE:1" << "1200" << "xpdr" << " 1200";
    QTest::newRow("transponder low code") << "TRANSPONDER CODE:1" << "7" << "xpdr" << " 0007";
    QTest::newRow("DME distance") << "NAV DME:1" << "12.34" << "dme.nm" << "123";
    QTest::newRow("DME speed") << "NAV DMESPEED:1" << "140" << "dme.kt" << "140";
    QTest::newRow("AP altitude") << "AUTOPILOT ALTITUDE LOCK VAR" << "5500" << "ap.alt" << " 5500";
    QTest::newRow("AP altitude clamped") << "AUTOPILOT ALTITUDE LOCK VAR" << "123456" << "ap.alt" << "99999";
    QTest::newRow("AP vertical speed") << "AUTOPILOT VERTICAL HOLD VAR" << "-700" << "ap.vs" << " -700";
    QTest::newRow("AP vertical speed clamped") << "AUTOPILOT VERTICAL HOLD VAR" << "-12000" << "ap.vs" << "-9999";
}

void TstTorvaneE2e::simulatorValuesShowOnTheDisplays()
{
    QFETCH(QString, variable);
    QFETCH(QString, value);
    QFETCH(QString, display);
    QFETCH(QString, shown);
    int code = -1;
    m_rig->simctl({QStringLiteral("set"), variable, value}, &code);
    QCOMPARE(code, 0);
    QVERIFY2(waitDisplay(display, shown), qPrintable(board({QStringLiteral("displays")})));
}

// At 9.9 volts the displays go dark and the transponder shows blanks rather than dark. At 10 volts
// they light again, which also leaves the panel lit for the tests that follow.
void TstTorvaneE2e::lowBusVoltsDarkenThePanel()
{
    m_rig->simctl({QStringLiteral("set"), QStringLiteral("COM ACTIVE FREQUENCY:1"), QStringLiteral("118250000")});
    QVERIFY(waitDisplay(QStringLiteral("com1.active"), QStringLiteral("11825")));
    m_rig->simctl({QStringLiteral("set"), QStringLiteral("ELECTRICAL MAIN BUS VOLTAGE"), QStringLiteral("9.9")});
    QVERIFY2(waitDisplay(QStringLiteral("com1.active"), QString()), qPrintable(board({QStringLiteral("displays")})));
    QVERIFY(waitDisplay(QStringLiteral("ap.alt"), QString()));
    QVERIFY(waitDisplay(QStringLiteral("xpdr"), QStringLiteral("     ")));
    m_rig->simctl({QStringLiteral("set"), QStringLiteral("ELECTRICAL MAIN BUS VOLTAGE"), QStringLiteral("10")});
    QVERIFY(waitDisplay(QStringLiteral("com1.active"), QStringLiteral("11825")));
}

void TstTorvaneE2e::knobsReachTheSimulator()
{
    // Clearing the event list makes the counts start from zero.
    m_rig->simctl({QStringLiteral("events"), QStringLiteral("--clear")});
    int code = -1;
    board({QStringLiteral("turn"), QStringLiteral("enc2in_com1"), QStringLiteral("3")});
    board({QStringLiteral("turn"), QStringLiteral("enc2out_com1"), QStringLiteral("-2")});
    // Only the exit code of this last turn is checked.
    m_board.send({QStringLiteral("turn"), QStringLiteral("enc3_ap_alt"), QStringLiteral("2")}, &code);
    QCOMPARE(code, 0);
    // One event per step; the altitude knob counts tens of feet.
    QVERIFY2(waitFor([&] { return eventCount(QStringLiteral("AP_ALT_VAR_INC")) == 20; }, 8000),
             qPrintable(m_rig->simctl({QStringLiteral("events")})));
    QVERIFY(waitFor([&] {
        return eventCount(QStringLiteral("COM_RADIO_WHOLE_INC")) == 3 && eventCount(QStringLiteral("COM_RADIO_FRACT_DEC")) == 2;
    }, 8000));
    // The pause lets any late or duplicate events arrive before the counts are checked a second
    // time.
    QTest::qWait(300);
    QCOMPARE(eventCount(QStringLiteral("COM_RADIO_WHOLE_INC")), 3);
    QCOMPARE(eventCount(QStringLiteral("AP_ALT_VAR_INC")), 20);
}

void TstTorvaneE2e::keysReachTheSimulator()
{
    // Clearing the event list makes the count start from zero.
    m_rig->simctl({QStringLiteral("events"), QStringLiteral("--clear")});
    QVERIFY(setControl(QStringLiteral("push_com1_swap"), 1));
    QVERIFY(waitFor([&] { return eventCount(QStringLiteral("COM_STBY_RADIO_SWAP")) == 1; }, 8000));
    // Held: no second press; released and pressed again: one more.
    QTest::qWait(300);
    QCOMPARE(eventCount(QStringLiteral("COM_STBY_RADIO_SWAP")), 1);
    QVERIFY(setControl(QStringLiteral("push_com1_swap"), 0));
    QTest::qWait(300);
    QVERIFY(setControl(QStringLiteral("push_com1_swap"), 1));
    QVERIFY(waitFor([&] { return eventCount(QStringLiteral("COM_STBY_RADIO_SWAP")) == 2; }, 8000));
    // The key is released at the end, so later tests start with it up.
    QVERIFY(setControl(QStringLiteral("push_com1_swap"), 0));
}

QTEST_MAIN(TstTorvaneE2e)
#include "tst_torvanee2e.moc"
