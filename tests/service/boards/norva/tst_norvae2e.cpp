// The Norva board end to end: the device server, the Norva driver and the
// variable link in this process; the plug-in program, the simulator stand-in
// and the emulated boards (boardemu, over TCP and over simulated USB HID) as
// separate processes. A pressed input reaches the simulator as an event, a
// simulator value lights an output, no encoder step is lost and a refused
// output frame is sent again.
#include "support/BoardE2e.h"

#include "service/boards/norva/Driver.h"

#include <QRegularExpression>
#include <QtTest>

#include <memory>

using namespace SimRigTools;

namespace {

// Each board gets its own serial, so each one reads its own device file, named "NORVA
// v2.00_<serial>.json" in initTestCase.
const QString Serial = QStringLiteral("02-02-77001");
const QString UsbSerial = QStringLiteral("02-02-77002");

// Every control is enabled with delay 0, so its script runs on the first pass after it loads and
// the test never waits out a delay.
QString script(const QString &body)
{
    return QStringLiteral("parameters = { aircraft = 'E2E', tag = 'T', enabled = true, delay = 0 }\n") + body;
}

// The board's device file: one script per control the test drives.
QList<QPair<QString, QString>> deviceScripts()
{
    // Keys number banks and ports from one, while the board program's commands count from zero. So
    // "input 2 4" reaches norva_input_03_05, "encoder 39" reaches norva_encoder_40, and output
    // 06_02 shows as "on: 5.1". The input sets AP_MASTER once per press, the encoder forwards each
    // step count d unchanged, and the output is lit while LIGHT LANDING is 1.
    return {
        {QStringLiteral("norva_input_03_05"),
         script(QStringLiteral("local ap = VarNode('scevent:AP_MASTER')\n"
                               "function input_event_down() ap:setValue(1) return 1 end"))},
        {QStringLiteral("norva_encoder_40"),
         script(QStringLiteral("local bug = VarNode('scevent:HEADING_BUG_INC')\n"
                               "function encoder_init() return 1 end\n"
                               "function encoder_exec(d) bug:appendValue(d) return d end"))},
        {QStringLiteral("norva_output_06_02"),
         script(QStringLiteral("local lamp = VarNode('scvar:LIGHT LANDING;Bool;INT32', 1)\n"
                               "function output_exec() return lamp:getValue() == 1 end"))},
    };
}

// Reads the number after "writes=" in the board's outputs reply. With no match the captured text
// is empty and toInt gives 0.
int writesOf(const QString &outputs)
{
    return QRegularExpression(QStringLiteral("writes=(\\d+)")).match(outputs).captured(1).toInt();
}

} // namespace

// The slots run in declaration order against one set of processes. Simulator event sums add up
// across slots, which is why later slots measure differences from a "before" value.
class TstNorvaE2e : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void inputReachesTheSimulator();
    void simulatorLightsAnOutput();
    void encoderStepsFasterThanTheLinkAddUp();
    void refusedOutputWriteIsSentAgain();
    void usbBoardTakesTheSameRoad();

private:
    // Sends a command to the TCP board's program and returns its reply; the exit code is stored
    // only when a pointer is given.
    QString board(const QStringList &command, int *exitCode = nullptr) { return m_board.send(command, exitCode); }
    bool waitBoard(const QStringList &command, const QString &expected, int timeoutMs = 8000);
    int eventSum(const QString &name) { return m_e2e.rig->eventSum(name); }
    QString simctl(const QStringList &args) { return m_e2e.rig->simctl(args); }

    // m_e2e starts and stops the processes, and its rig reports simulator event sums and runs
    // simctl. m_board is the TCP board and m_usbBoard the simulated HID board.
    BoardE2e m_e2e;
    BoardTest::BoardProgram m_board;
    BoardTest::BoardProgram m_usbBoard;
};

void TstNorvaE2e::initTestCase()
{
    // The model is registered before start(), so the driver is in place when the in-process server
    // comes up.
    DevNorva_v2_00::Driver::registerModel();
    // Both device files carry the same scripts, so the two boards behave alike and also share the
    // simulator's events and variables.
    QVERIFY(m_e2e.start({{QStringLiteral("NORVA v2.00_%1.json").arg(Serial), deviceScripts()},
                         {QStringLiteral("NORVA v2.00_%1.json").arg(UsbSerial), deviceScripts()}}));
    // The TCP board connects to the port the in-process server listens on.
    QVERIFY(m_e2e.startBoard(m_board, {QStringLiteral("--model"), QStringLiteral("norva"), QStringLiteral("--serial"),
                                       Serial, QStringLiteral("--port"), QString::number(m_e2e.tcpPort())}));
    // The board is in its cycle once its encoder types went out.
    QVERIFY(waitBoard({QStringLiteral("enctypes")}, QStringLiteral("enctypes 00"), 15000));

    // The second board on the USB server's simulated HID folder.
    QVERIFY(m_e2e.startBoard(m_usbBoard, {QStringLiteral("-t"), QStringLiteral("usb"), QStringLiteral("--hid-dir"),
                                          qEnvironmentVariable("VE_TEST_HID_SIM_DIR"), QStringLiteral("--hid-name"),
                                          QStringLiteral("norva"), QStringLiteral("--model"), QStringLiteral("norva"),
                                          QStringLiteral("--serial"), UsbSerial, QStringLiteral("--reconnect"),
                                          QStringLiteral("-1")}));
    // waitBoard talks only to m_board, so the USB board is polled through its own send().
    QVERIFY(waitFor([&] { return m_usbBoard.send({QStringLiteral("enctypes")}).contains(QStringLiteral("enctypes 00")); },
                    15000));
}

void TstNorvaE2e::cleanupTestCase()
{
    m_e2e.stop();
}

bool TstNorvaE2e::waitBoard(const QStringList &command, const QString &expected, int timeoutMs)
{
    // Polls the TCP board with the same command until the reply contains expected or timeoutMs
    // passes.
    return waitFor([&] { return board(command).contains(expected); }, timeoutMs);
}

void TstNorvaE2e::inputReachesTheSimulator()
{
    // Starts at -1, so the comparison fails if the board program never sets an exit code.
    int code = -1;
    board({QStringLiteral("input"), QStringLiteral("2"), QStringLiteral("4"), QStringLiteral("1")}, &code);
    QCOMPARE(code, 0);
    QVERIFY(waitFor([&] { return eventSum(QStringLiteral("AP_MASTER")) == 1; }, 8000));
    // Held down: no second event; released and pressed again: one more.
    board({QStringLiteral("input"), QStringLiteral("2"), QStringLiteral("4"), QStringLiteral("0")});
    // The absence of a second event cannot be polled for, so the test waits a fixed time and then
    // checks the sum is still 1.
    QTest::qWait(300);
    QCOMPARE(eventSum(QStringLiteral("AP_MASTER")), 1);
    board({QStringLiteral("input"), QStringLiteral("2"), QStringLiteral("4"), QStringLiteral("1")});
    QVERIFY(waitFor([&] { return eventSum(QStringLiteral("AP_MASTER")) == 2; }, 8000));
}

void TstNorvaE2e::simulatorLightsAnOutput()
{
    // The script's output_exec returns true once LIGHT LANDING is 1. Output 06_02 then shows on
    // the board as "on: 5.1".
    simctl({QStringLiteral("set"), QStringLiteral("LIGHT LANDING"), QStringLiteral("1")});
    QVERIFY(waitBoard({QStringLiteral("outputs")}, QStringLiteral("on: 5.1")));
    simctl({QStringLiteral("set"), QStringLiteral("LIGHT LANDING"), QStringLiteral("0")});
    // With the lamp off again, the board reports this frame with no output bit set.
    QVERIFY(waitBoard({QStringLiteral("outputs")}, QStringLiteral("frame=0100000000000000000000")));
}

void TstNorvaE2e::encoderStepsFasterThanTheLinkAddUp()
{
    // eventSum adds up every step value the script appended, so steps are counted by their sum.
    const int before = eventSum(QStringLiteral("HEADING_BUG_INC"));
    // Far more steps than one encoder frame carries, in bursts between link turns.
    for (int burst = 0; burst < 5; ++burst)
        board({QStringLiteral("encoder"), QStringLiteral("39"), QStringLiteral("300")});
    int code = -1;
    // The total expected is 5 × 300 − 77 = 1423.
    board({QStringLiteral("encoder"), QStringLiteral("39"), QStringLiteral("-77")}, &code);
    QCOMPARE(code, 0);
    QVERIFY2(waitFor([&] { return eventSum(QStringLiteral("HEADING_BUG_INC")) - before == 1423; }, 10000),
             qPrintable(simctl({QStringLiteral("events")})));
    // After the sum is reached, a pause and a second check prove that no step arrived twice.
    QTest::qWait(500);
    QCOMPARE(eventSum(QStringLiteral("HEADING_BUG_INC")) - before, 1423);
}

void TstNorvaE2e::refusedOutputWriteIsSentAgain()
{
    // Starts from a known state (lamp off, frame settled), so the next change forces exactly one
    // new output write.
    simctl({QStringLiteral("set"), QStringLiteral("LIGHT LANDING"), QStringLiteral("0")});
    QVERIFY(waitBoard({QStringLiteral("outputs")}, QStringLiteral("frame=0100000000000000000000")));
    // The first line of the mark reply is passed to "record" later, so the record lists only
    // frames sent after this point.
    const QString mark = board({QStringLiteral("mark")}).split(QLatin1Char('\n')).value(0);
    const int writes = writesOf(board({QStringLiteral("outputs")}));
    int code = -1;
    // The board is told to refuse output writes (command 35). The result checked below is exactly
    // one refused and one accepted 11-byte write, and a writes counter one higher. Together these
    // show the refused frame was sent again, not lost and not sent twice.
    board({QStringLiteral("fault"), QStringLiteral("refuse"), QStringLiteral("cmd=35")}, &code);
    QCOMPARE(code, 0);
    simctl({QStringLiteral("set"), QStringLiteral("LIGHT LANDING"), QStringLiteral("1")});
    QVERIFY(waitBoard({QStringLiteral("outputs")}, QStringLiteral("on: 5.1")));
    QCOMPARE(writesOf(board({QStringLiteral("outputs")})), writes + 1);
    const QString record = board({QStringLiteral("record"), mark});
    QCOMPARE(record.count(QStringLiteral("cmd=35 W len=11 refused")), 1);
    QCOMPARE(record.count(QStringLiteral("cmd=35 W len=11 ok")), 1);
}

void TstNorvaE2e::usbBoardTakesTheSameRoad()
{
    // AP_MASTER already holds the TCP board's presses, so only the increase is compared.
    const int before = eventSum(QStringLiteral("AP_MASTER"));
    m_usbBoard.send({QStringLiteral("input"), QStringLiteral("2"), QStringLiteral("4"), QStringLiteral("1")});
    QVERIFY(waitFor([&] { return eventSum(QStringLiteral("AP_MASTER")) == before + 1; }, 8000));
    // Both boards light output 06_02 from the same simulator variable, so setting it once reaches
    // the USB board too.
    simctl({QStringLiteral("set"), QStringLiteral("LIGHT LANDING"), QStringLiteral("1")});
    QVERIFY(waitFor([&] { return m_usbBoard.send({QStringLiteral("outputs")}).contains(QStringLiteral("on: 5.1")); },
                    8000));
    const int bug = eventSum(QStringLiteral("HEADING_BUG_INC"));
    // A negative burst must arrive with its sign, summing to exactly −300.
    m_usbBoard.send({QStringLiteral("encoder"), QStringLiteral("39"), QStringLiteral("-300")});
    QVERIFY(waitFor([&] { return eventSum(QStringLiteral("HEADING_BUG_INC")) - bug == -300; }, 10000));
}

QTEST_MAIN(TstNorvaE2e)
#include "tst_norvae2e.moc"
