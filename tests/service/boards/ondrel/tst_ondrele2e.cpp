// The Ondrel board end to end: the device server, the Ondrel driver and the
// variable link in this process; the plug-in program, the simulator stand-in
// and the emulated board (boardemu) as separate processes. A pressed input
// reaches the simulator as an event, simulator values drive the output,
// stepper, servo, compass and PWM frames, and no encoder step is lost.
#include "support/BoardE2e.h"

#include "service/boards/ondrel/Driver.h"

#include <QRegularExpression>
#include <QtTest>

#include <memory>

using namespace SimRigTools;

namespace {

// The same serial names the device file in initTestCase and is passed to the emulated board as
// --serial, so board and scripts share one identity.
const QString Serial = QStringLiteral("01-05-77001");

// Every script gets a parameters table with enabled true and delay 0, so its exec function is
// called on every pass rather than being spaced out in time.
QString script(const QString &body)
{
    return QStringLiteral("parameters = { aircraft = 'E2E', tag = 'T', enabled = true, delay = 0 }\n") + body;
}

// The board's device file: one script per control the test drives.
QList<QPair<QString, QString>> deviceScripts()
{
    // Keys count banks and ports from 1, so ondrel_input_01_01 is the control the test presses as
    // input 0 0. The stepper script returns a count of floor(rpm), the servo script returns trim
    // times 100 with step 10, the compass script returns the heading in tenths rounded half up,
    // and the PWM script returns throttle times 40.
    return {
        {QStringLiteral("ondrel_input_01_01"),
         script(QStringLiteral("local ap = VarNode('scevent:AP_MASTER')\n"
                               "function input_event_down() ap:setValue(1) return 1 end"))},
        {QStringLiteral("ondrel_encoder_01"),
         script(QStringLiteral("local bug = VarNode('scevent:HEADING_BUG_INC')\n"
                               "function encoder_init() return 1 end\n"
                               "function encoder_exec(d) bug:appendValue(d) return d end"))},
        {QStringLiteral("ondrel_output_01_01"),
         script(QStringLiteral("local lamp = VarNode('scvar:LIGHT LANDING;Bool;INT32', 1)\n"
                               "function output_exec() return lamp:getValue() == 1 end"))},
        {QStringLiteral("ondrel_stepper_01"),
         script(QStringLiteral("local rpm = VarNode('scvar:GENERAL ENG RPM:1;Rpm;FLOAT64', 1)\n"
                               "function stepper_motor_exec() return 1, 0, 0, 0, 2, math.floor(rpm:getValue()) end"))},
        {QStringLiteral("ondrel_servo_01"),
         script(QStringLiteral("local trim = VarNode('scvar:ELEVATOR TRIM POSITION;Degrees;FLOAT64', 1)\n"
                               "function servo_motor_exec() return 1, trim:getValue() * 100, 10 end"))},
        {QStringLiteral("ondrel_compass_01"),
         script(QStringLiteral("local hdg = VarNode('scvar:PLANE HEADING DEGREES MAGNETIC;Degrees;FLOAT64', 1)\n"
                               "function compass_exec() return 1, math.floor(hdg:getValue() * 10 + 0.5) end"))},
        {QStringLiteral("ondrel_pca9685_01"),
         script(QStringLiteral("local t = VarNode('scvar:GENERAL ENG THROTTLE LEVER POSITION:1;Percent;FLOAT64', 1)\n"
                               "function pca9685_exec() return t:getValue() * 40 end"))},
    };
}

} // namespace

// Each slot drives the real stack and checks what comes out at the far end: simulator events for
// input, emulator frame dumps for outputs. All slots share one rig and one board, so event sums
// carry over from one test to the next.
class TstOndrelE2e : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void inputReachesTheSimulator();
    void simulatorDrivesTheFrames();
    void encoderStepsFasterThanTheLinkAddUp();
    void refusedOutputWriteIsSentAgain();

private:
    // One command to the emulator's control port: its answer lines.
    QString board(const QStringList &command, int *exitCode = nullptr);
    // Polls board(command) until its answer contains expected, or gives up after timeoutMs; the
    // result is false on timeout.
    bool waitBoard(const QStringList &command, const QString &expected, int timeoutMs = 8000);

    // Owns the in-process device server, driver and variable link, and starts the external
    // processes.
    BoardE2e m_e2e;
    // Borrowed from m_e2e in initTestCase; it is valid only while m_e2e runs.
    SimRig *m_rig = nullptr;
    // The emulator process; commands to it go through board().
    BoardTest::BoardProgram m_board;
};

void TstOndrelE2e::initTestCase()
{
    // The model is registered before m_e2e.start, whose device file is named after the model text
    // "Ondrel v1.00".
    DevOndrel_v1_00::Driver::registerModel();
    QVERIFY(m_e2e.start({{QStringLiteral("Ondrel v1.00_%1.json").arg(Serial), deviceScripts()}}));
    m_rig = m_e2e.rig.get();
    // The resource list takes kind:count pairs. It asks for one channel each of kinds 5 to 10 and
    // 12, which are the kinds deviceScripts gives scripts for.
    QVERIFY(m_e2e.startBoard(m_board, {QStringLiteral("--model"), QStringLiteral("ondrel"), QStringLiteral("--serial"),
                                       Serial, QStringLiteral("--port"), QString::number(m_e2e.tcpPort()),
                                       QStringLiteral("--resources"), QStringLiteral("5:1,6:1,7:1,8:1,9:1,10:1,12:1")}));
    // The board is in its cycle once the compass frame went out.
    QVERIFY(waitBoard({QStringLiteral("compass")}, QStringLiteral("compass 0 backlight=1"), 15000));
}

void TstOndrelE2e::cleanupTestCase()
{
    m_e2e.stop();
}

QString TstOndrelE2e::board(const QStringList &command, int *exitCode)
{
    // exitCode is optional; callers that check it expect 0 for a command the emulator accepted.
    return m_board.send(command, exitCode);
}

bool TstOndrelE2e::waitBoard(const QStringList &command, const QString &expected, int timeoutMs)
{
    // Substring match, so expected may be any fragment of the emulator's answer lines.
    return waitFor([&] { return board(command).contains(expected); }, timeoutMs);
}

void TstOndrelE2e::inputReachesTheSimulator()
{
    int code = -1;
    // Raises bank 0, port 0 to level 1. This is the channel that ondrel_input_01_01 serves.
    board({QStringLiteral("input"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("1")}, &code);
    QCOMPARE(code, 0);
    QVERIFY(waitFor([&] { return m_rig->simctl({QStringLiteral("events")}).contains(QStringLiteral("AP_MASTER 1 1")); },
                    8000));
    // Held down: no second event; released and pressed again: one more.
    board({QStringLiteral("input"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")});
    // The script defines only input_event_down, so releasing adds nothing. The 300 ms wait gives a
    // stray event time to show up before the sum is read.
    QTest::qWait(300);
    QCOMPARE(m_rig->eventSum(QStringLiteral("AP_MASTER")), 1);
    board({QStringLiteral("input"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("1")});
    // A fresh press after the release is a new down event, which brings the sum to 2.
    QVERIFY(waitFor([&] { return m_rig->eventSum(QStringLiteral("AP_MASTER")) == 2; }, 8000));
}

void TstOndrelE2e::simulatorDrivesTheFrames()
{
    m_rig->simctl({QStringLiteral("set"), QStringLiteral("LIGHT LANDING"), QStringLiteral("1")});
    // The lamp script returns true for LIGHT LANDING == 1, so output bank 0 port 0 shows as on.
    QVERIFY(waitBoard({QStringLiteral("outputs")}, QStringLiteral("on: 0.0")));
    m_rig->simctl({QStringLiteral("set"), QStringLiteral("GENERAL ENG RPM:1"), QStringLiteral("1234")});
    // The count is floor(1234) = 1234. Mode 1 and delay 2 are the script's first and fifth return
    // values.
    QVERIFY(waitBoard({QStringLiteral("steppers")},
                      QStringLiteral("stepper 0 mode=1 continuous=0 active_on_stop=0 emergency_stop=0 delay_ms=2 count=1234")));
    m_rig->simctl({QStringLiteral("set"), QStringLiteral("ELEVATOR TRIM POSITION"), QStringLiteral("-0.5")});
    // The position is -0.5 * 100 = -50, and the step is the script's fixed 10.
    QVERIFY(waitBoard({QStringLiteral("servos")}, QStringLiteral("servo 0 mode=1 position=-50 step=10")));
    m_rig->simctl({QStringLiteral("set"), QStringLiteral("PLANE HEADING DEGREES MAGNETIC"), QStringLiteral("123.4")});
    // The angle is floor(123.4 * 10 + 0.5) = floor(1234.5) = 1234.
    QVERIFY(waitBoard({QStringLiteral("compass")}, QStringLiteral("compass 0 backlight=1 angle=1234")));
    m_rig->simctl({QStringLiteral("set"), QStringLiteral("GENERAL ENG THROTTLE LEVER POSITION:1"), QStringLiteral("50")});
    // The PWM value is 50 * 40 = 2000.
    QVERIFY(waitBoard({QStringLiteral("pwm")}, QStringLiteral("pwm 2000")));

    m_rig->simctl({QStringLiteral("set"), QStringLiteral("LIGHT LANDING"), QStringLiteral("0")});
    // With the lamp off, the dump shows a changed flag of 01 followed by an all-zero first bank
    // byte.
    QVERIFY(waitBoard({QStringLiteral("outputs")}, QStringLiteral("frame=0100")));
}

void TstOndrelE2e::encoderStepsFasterThanTheLinkAddUp()
{
    // The sum is taken as a baseline because AP_MASTER and other events from earlier tests stay in
    // the same simulator.
    const int before = m_rig->eventSum(QStringLiteral("HEADING_BUG_INC"));
    // Far more steps than one encoder frame carries, in bursts between link turns.
    for (int burst = 0; burst < 5; ++burst)
        board({QStringLiteral("encoder"), QStringLiteral("0"), QStringLiteral("300")});
    int code = -1;
    board({QStringLiteral("encoder"), QStringLiteral("0"), QStringLiteral("-77")}, &code);
    QCOMPARE(code, 0);
    // On a timeout, the failure message shows the simulator's event list and the emulator's
    // encoder types.
    QVERIFY2(waitFor([&] { return m_rig->eventSum(QStringLiteral("HEADING_BUG_INC")) - before == 1423; }, 10000),
             qPrintable(m_rig->simctl({QStringLiteral("events")}) + board({QStringLiteral("enctypes")})));
    // The sum is checked again after 500 ms, so steps that arrive late or twice would also fail
    // the test.
    QTest::qWait(500);
    QCOMPARE(m_rig->eventSum(QStringLiteral("HEADING_BUG_INC")) - before, 1423);
}

void TstOndrelE2e::refusedOutputWriteIsSentAgain()
{
    // The lamp starts off, so setting it to 1 below is a change and produces an output write.
    m_rig->simctl({QStringLiteral("set"), QStringLiteral("LIGHT LANDING"), QStringLiteral("0")});
    QVERIFY(waitBoard({QStringLiteral("outputs")}, QStringLiteral("frame=0100")));
    // Only the first answer line is kept. It is handed back to "record" so that only frames after
    // this point are listed.
    const QString mark = board({QStringLiteral("mark")}).split(QLatin1Char('\n')).value(0);
    int code = -1;
    // Makes the emulator refuse the next write with command 33, which is the command of the output
    // frame writes filtered below.
    board({QStringLiteral("fault"), QStringLiteral("refuse"), QStringLiteral("cmd=33")}, &code);
    QCOMPARE(code, 0);
    m_rig->simctl({QStringLiteral("set"), QStringLiteral("LIGHT LANDING"), QStringLiteral("1")});
    // The lamp showing on proves the refused frame still reached the board.
    QVERIFY(waitBoard({QStringLiteral("outputs")}, QStringLiteral("on: 0.0")));
    // The refused frame is the next one the board takes. Later writes may
    // follow: a variable link that starts again shows the lamp off until the
    // simulator's value comes back.
    QStringList writes;
    for (const QString &line : board({QStringLiteral("record"), mark}).split(QLatin1Char('\n'))) {
        // section(' ', 2) drops the first two space-separated fields, keeping the text from
        // "cmd=33" onward.
        if (line.contains(QLatin1String(" cmd=33 W ")))
            writes << line.section(QLatin1Char(' '), 2);
    }
    // At least the refused write and its resend are needed; the comment above allows later ones
    // too.
    QVERIFY2(writes.size() >= 2, qPrintable(writes.join(QLatin1Char('\n'))));
    // The frame is a changed flag 01, bank 0 byte 01, then 110 zero hex digits. That makes 114 hex
    // digits, which is the 57 bytes given as len=57.
    const QString frame = QStringLiteral("data=0101") + QString(110, QLatin1Char('0'));
    QCOMPARE(writes[0], QStringLiteral("cmd=33 W len=57 refused fault=refuse ") + frame);
    // The resend carries the same bytes as the refused frame, not a newer frame.
    QCOMPARE(writes[1], QStringLiteral("cmd=33 W len=57 ok ") + frame);
}

QTEST_MAIN(TstOndrelE2e)
#include "tst_ondrele2e.moc"
