// The gauge evaluators without a board: what a gauge script's results make of
// the frame, the script rules, the device file and the export.
#include "support/BoardTestSupport.h"
#include "support/DevFakeClock.h"

#include "common/JsonStore.h"
#include "service/boards/radio_gauges/Brimmet.h"
#include "service/boards/radio_gauges/Quelt.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

const QByteArray QueltFrame = QByteArray::fromHex("00000000a55a0fc3");
const QByteArray BrimmetFrame = QByteArray::fromHex("00005af3");

// Prepends the Lua parameters table (aircraft, tag, enabled, delay) to a script body. The
// two-argument arg() fills %1 and %2 in one pass, and the body goes in last so no text inside it
// is taken for a later placeholder.
QString script(const QString &body, int delay = 0, const QString &enabled = QStringLiteral("true"),
               const QString &tag = QStringLiteral("T"))
{
    return QStringLiteral("parameters = { aircraft = 'A', tag = '%1', enabled = %2, delay = %3 }\n%4")
        .arg(tag, enabled)
        .arg(delay)
        .arg(body);
}

// Builds a two-shaft script from the result lists of its two functions. An empty list leaves that
// function out entirely, which is how tests load scripts with only one function or with neither.
QString quelt(const QString &inner, const QString &outer)
{
    QString body;
    if (!inner.isEmpty())
        body += QStringLiteral("function quelt_inner_exec() return %1 end\n").arg(inner);
    if (!outer.isEmpty())
        body += QStringLiteral("function quelt_outer_exec() return %1 end\n").arg(outer);
    return script(body);
}

// One evaluation of `frame` in place; the evaluator's verdict.
bool evaluate(GaugeEval &eval, QByteArray &frame)
{
    // QByteArray holds char while the evaluator takes quint8*. The non-const data() gives a
    // writable buffer, so the evaluator rewrites the test's frame in place.
    return eval.evaluate(reinterpret_cast<quint8 *>(frame.data()));
}

quint16 u16(const QByteArray &b, int at)
{
    // Reads a little-endian 16-bit value. Each byte is cast to quint8 first so a byte of 0x80 or
    // more is not sign-extended from char. Example: bytes 0x2C, 0x01 give 0x012C = 300.
    return quint16(quint8(b[at]) | (quint8(b[at + 1]) << 8));
}

QStringList results(const QSignalSpy &spy, bool valid)
{
    // Each spy entry is one emission of signalScriptResult: argument 0 is the valid flag and
    // argument 1 the text. Only texts whose flag equals valid are kept, in emission order.
    QStringList texts;
    for (const QList<QVariant> &args : spy)
        if (args.value(0).toBool() == valid)
            texts << args.value(1).toString();
    return texts;
}

} // namespace

class TstGaugeEval : public QObject
{
    Q_OBJECT

private slots:
    // One folder serves the whole run, so device files written by one test are still there for the
    // tests after it.
    void initTestCase() { m_folder = std::make_unique<DevTestFolder>(); }
    // A fresh log capture is made for each test function and released after it in cleanup.
    void init() { m_log = std::make_unique<DevLogCapture>(); }
    void cleanup() { m_log.reset(); }

    void positionsFromResults_data();
    void positionsFromResults();
    void notANumberLeavesTheFrame();
    void lampRules_data();
    void lampRules();
    void wrongResultCountSendsNothing_data();
    void wrongResultCountSendsNothing();
    void onlyTheFunctionsThatExist();
    void enabledAndDelay();
    void loadResultsAndTag();
    void valuesGoToAnAttachedWindowWhenChanged();
    void manualTargets();
    void deviceFileAndSaves();
    void exportWritesBothScripts();
    void templatesLoadAndRun();

private:
    std::unique_ptr<DevTestFolder> m_folder;
    std::unique_ptr<DevLogCapture> m_log;
};

void TstGaugeEval::positionsFromResults_data()
{
    QTest::addColumn<QString>("inner");
    QTest::addColumn<QString>("outer");
    QTest::addColumn<int>("innerTarget");
    QTest::addColumn<int>("outerTarget");
    // Inner results are value, target, lamp 1, lamp 2; outer results are value, target. Only the
    // targets are checked by this test.
    QTest::newRow("plain") << "1.5, 300, 0, 0" << "2, 700" << 300 << 700;
    // Anything above the top ends at 4096: 5000 is clamped, and 4096.7 truncates to 4096.
    QTest::newRow("5000 is the top") << "0, 5000, 0, 0" << "0, 4096.7" << 4096 << 4096;
    // Truncation goes toward zero, so 12.9 gives 12 while -12.9 gives -12, which the lower limit
    // then turns into 0.
    QTest::newRow("12.9 is 12") << "0, 12.9, 0, 0" << "0, -12.9" << 12 << 0;
    QTest::newRow("below 0 is 0") << "0, -1, 0, 0" << "0, -70000" << 0 << 0;
    // Values of ±1e300, far outside any integer range, still clamp to 4096 and 0.
    QTest::newRow("huge") << "0, 1e300, 0, 0" << "0, -1e300" << 4096 << 0;
    // A numeric string is converted to its number; a string that is not numeric gives 0.
    QTest::newRow("numeric text") << "0, '77', 0, 0" << "0, 'x'" << 77 << 0;
    // 4095 passes unchanged, one below the limit; math.maxinteger, Lua's largest integer, clamps
    // to 4096.
    QTest::newRow("integer") << "0, 4095, 0, 0" << "0, math.maxinteger" << 4095 << 4096;
}

// Outer position at bytes 0-1, inner at 2-3, truncated toward zero and limited
// to 0..4096; every byte the service does not own goes back as it came.
void TstGaugeEval::positionsFromResults()
{
    QFETCH(QString, inner);
    QFETCH(QString, outer);
    QFETCH(int, innerTarget);
    QFETCH(int, outerTarget);
    DevQuelt_v1_00::Eval eval;
    eval.loadGaugeScript(quelt(inner, outer));
    QByteArray frame = QueltFrame;
    QVERIFY(evaluate(eval, frame));
    QCOMPARE(int(u16(frame, 2)), innerTarget);
    QCOMPARE(int(u16(frame, 0)), outerTarget);
    QCOMPARE(int(eval.innerTarget()), innerTarget);
    QCOMPARE(int(eval.outerTarget()), outerTarget);
    // Bytes 4-5 and byte 7 must come back exactly as given.
    QCOMPARE(frame.mid(4, 2), QueltFrame.mid(4, 2));
    QCOMPARE(quint8(frame[6]), quint8(0x0F));   // lamps 0, the low bits as reported
    QCOMPARE(frame[7], QueltFrame[7]);
}

void TstGaugeEval::notANumberLeavesTheFrame()
{
    DevQuelt_v1_00::Eval eval;
    // A valid first run sets targets 300 and 700 and values 5 and 6; built records the frame it
    // produces.
    eval.loadGaugeScript(quelt(QStringLiteral("5, 300, 1, 1"), QStringLiteral("6, 700")));
    QByteArray frame = QueltFrame;
    QVERIFY(evaluate(eval, frame));
    const QByteArray built = frame;
    // In Lua, 0/0 is NaN, 1/0 is +inf and -1/0 is -inf. Each one is placed in every numeric
    // result.
    for (const QString &bad : {QStringLiteral("0/0"), QStringLiteral("1/0"), QStringLiteral("-1/0")}) {
        eval.loadGaugeScript(quelt(bad + QStringLiteral(", ") + bad + QStringLiteral(", 1, 1"),
                                   bad + QStringLiteral(", ") + bad));
        // The evaluation still reports success, yet neither the frame nor the stored values
        // change: frame equals built, and the values stay 5 and 6 from the valid run.
        QVERIFY(evaluate(eval, frame));
        QCOMPARE(frame.toHex(), built.toHex());
        QCOMPARE(eval.innerValue(), 5.0);
        QCOMPARE(eval.outerValue(), 6.0);
    }
}

void TstGaugeEval::lampRules_data()
{
    QTest::addColumn<bool>("twoShafts");
    QTest::addColumn<QString>("lamps");
    QTest::addColumn<int>("expected");   // lamp 1 in bit 0, lamp 2 in bit 1
    // Lamp 1 has low bit 1 and lamp 2 low bit 0, so expected is 1 and byte 6 becomes 0x1F.
    QTest::newRow("quelt 1 0") << true << "1, 0" << 1;
    // 2 has low bit 0 and 3 has low bit 1, so only lamp 2 lights: expected is 2 and byte 6 becomes
    // 0x0F | 0x20 = 0x2F.
    QTest::newRow("quelt 2 is off, 3 on") << true << "2, 3" << 2;
    // A boolean and a fraction are not integers, so neither lamp lights.
    QTest::newRow("quelt not integers") << true << "true, 1.5" << 0;
    QTest::newRow("brimmet 2 is on") << false << "2, 0" << 1;
    // Both -1 and 1 are non-zero, so both lamps light: expected is 3 and byte 3 becomes 0xF3 |
    // 0x04 | 0x08 = 0xFF.
    QTest::newRow("brimmet -1 and 1") << false << "-1, 1" << 3;
    QTest::newRow("brimmet not integers") << false << "true, 0.5" << 0;
}

// The two-shaft board takes the lowest bit of each lamp result (bits 4 and 5 of
// byte 6), the one-shaft board any non-zero result (bits 2 and 3 of byte 3).
void TstGaugeEval::lampRules()
{
    QFETCH(bool, twoShafts);
    QFETCH(QString, lamps);
    QFETCH(int, expected);
    if (twoShafts) {
        DevQuelt_v1_00::Eval eval;
        // Inner value and target are 0, the lamp text fills the third and fourth inner results,
        // and the outer function is left out.
        eval.loadGaugeScript(quelt(QStringLiteral("0, 0, ") + lamps, QString()));
        QByteArray frame = QueltFrame;
        QVERIFY(evaluate(eval, frame));
        // Bit 0 of expected moves to bit 4 and bit 1 to bit 5, on top of the unchanged low nibble
        // 0x0F.
        QCOMPARE(quint8(frame[6]), quint8(0x0F | ((expected & 1) << 4) | ((expected & 2) << 4)));
    } else {
        DevBrimmet_v1_00::Eval eval;
        // The one-shaft function returns value 0, target 9, then the two lamps.
        eval.loadGaugeScript(script(QStringLiteral("function brimmet_exec() return 0, 9, %1 end").arg(lamps)));
        QByteArray frame = BrimmetFrame;
        QVERIFY(evaluate(eval, frame));
        QCOMPARE(u16(frame, 0), quint16(9));
        QCOMPARE(frame[2], BrimmetFrame[2]);
        // 0xF3 has bits 2 and 3 clear, so the expected lamp bits are ORed in without touching the
        // other bits.
        QCOMPARE(quint8(frame[3]), quint8(0xF3 | ((expected & 1) << 2) | ((expected & 2) << 2)));
    }
}

void TstGaugeEval::wrongResultCountSendsNothing_data()
{
    QTest::addColumn<QString>("inner");
    QTest::addColumn<QString>("outer");
    // The inner function must give four results and the outer function two; each row gives one of
    // them a different count.
    QTest::newRow("inner three") << "1, 2, 3" << "1, 2";
    QTest::newRow("inner five") << "1, 2, 3, 4, 5" << "";
    // An empty list produces "return  end", which gives zero results.
    QTest::newRow("inner none") << "" << "";
    // With no inner function, the outer function alone is loaded and gives one result instead of
    // two.
    QTest::newRow("outer one") << "" << "1";
}

// A function giving another count of results than its own fails with the
// engine's text; the frame stays, and the next step calls it again.
void TstGaugeEval::wrongResultCountSendsNothing()
{
    QFETCH(QString, inner);
    QFETCH(QString, outer);
    DevQuelt_v1_00::Eval eval;
    // calls counts the inner runs. Every row's body starts with the inner function except the last
    // row.
    QString body = QStringLiteral("calls = 0\nfunction quelt_inner_exec() calls = calls + 1 return %1 end\n").arg(inner);
    // This row replaces the whole body, dropping the inner function.
    if (QTest::currentDataTag() == QLatin1String("outer one"))
        body = QStringLiteral("function quelt_outer_exec() return 1 end\n");
    else if (!outer.isEmpty())
        body += QStringLiteral("function quelt_outer_exec() return %1 end\n").arg(outer);
    eval.loadGaugeScript(script(body));
    QSignalSpy spy(&eval, &DevEval::signalScriptResult);
    QByteArray frame = QueltFrame;
    // Both evaluations in a row fail, so a failing function is called again on the next step, and
    // each failure sends its own message.
    QVERIFY(!evaluate(eval, frame));
    QVERIFY(!evaluate(eval, frame));
    QCOMPARE(frame.toHex(), QueltFrame.toHex());
    QCOMPARE(results(spy, false),
             QStringList({QStringLiteral("Error function results count not match.\n"),
                          QStringLiteral("Error function results count not match.\n")}));
    // A script whose function fails during evaluation stays loaded, unlike a failing quelt_init in
    // loadResultsAndTag, which unloads it.
    QVERIFY(eval.hasGaugeScript());
}

void TstGaugeEval::onlyTheFunctionsThatExist()
{
    DevQuelt_v1_00::Eval eval;
    eval.loadGaugeScript(quelt(QStringLiteral("3, 300, 1, 1"), QStringLiteral("4, 400")));
    QByteArray frame = QueltFrame;
    // The first run sets inner target 300, outer target 400, both lamps on and inner value 3.
    QVERIFY(evaluate(eval, frame));
    // Only the outer function: the inner shaft and both lamps keep what they had.
    eval.loadGaugeScript(quelt(QString(), QStringLiteral("5, 555")));
    QVERIFY(evaluate(eval, frame));
    QCOMPARE(u16(frame, 0), quint16(555));
    QCOMPARE(u16(frame, 2), quint16(300));
    // 0x3F is 0x0F plus lamp bits 4 and 5, still set from the first script.
    QCOMPARE(quint8(frame[6]), quint8(0x3F));
    QCOMPARE(eval.innerValue(), 3.0);
    // Neither: nothing is evaluated.
    eval.loadGaugeScript(script(QStringLiteral("function quelt_init() end")));
    const QByteArray before = frame;
    // With only an init function there is nothing to run, so evaluation reports false and the
    // frame is not touched.
    QVERIFY(!evaluate(eval, frame));
    QCOMPARE(frame, before);
}

void TstGaugeEval::enabledAndDelay()
{
    // The evaluator's timing is driven by this clock, so advance() moves time forward without
    // waiting.
    DevFakeClock clock;
    DevBrimmet_v1_00::Eval eval;
    // n counts the runs and is returned as the target, so target() tells how many times the
    // function ran.
    const QString body = QStringLiteral("n = 0\nfunction brimmet_exec() n = n + 1 return 0, n, 0, 0 end");
    QByteArray frame = BrimmetFrame;
    // Only the boolean true enables a script: false, the number 1 and nil each leave it idle. Each
    // load replaces the one before.
    for (const QString &enabled : {QStringLiteral("false"), QStringLiteral("1"), QStringLiteral("nil")}) {
        eval.loadGaugeScript(script(body, 0, enabled));
        QVERIFY2(!evaluate(eval, frame), qPrintable(enabled));
    }
    // delay = 500: the first run 500 ms after the load, then at most once per 500 ms.
    eval.loadGaugeScript(script(body, 500));
    // Right after the load no time has passed, so the script does not run.
    QVERIFY(!evaluate(eval, frame));
    clock.advance(499);
    QVERIFY(!evaluate(eval, frame));
    clock.advance(2);
    // 499 + 2 = 501 ms since the load, which is past the 500 ms delay, so the first run happens
    // and n becomes 1.
    QVERIFY(evaluate(eval, frame));
    QCOMPARE(eval.target(), quint16(1));
    // Same instant again: less than 500 ms since the last run, so nothing runs.
    QVERIFY(!evaluate(eval, frame));
    clock.advance(501);
    // 501 ms after the last run, the second run gives n = 2.
    QVERIFY(evaluate(eval, frame));
    QCOMPARE(eval.target(), quint16(2));
}

void TstGaugeEval::loadResultsAndTag()
{
    DevQuelt_v1_00::Eval eval;
    eval.setViewAttached(true);
    QSignalSpy result(&eval, &DevEval::signalScriptResult);
    QSignalSpy tag(&eval, &DevEval::signalNodeTag);

    // quelt_init raises a Lua error, so the load fails. The script is not kept, one invalid result
    // is sent carrying the error message, and no tag goes out.
    eval.loadGaugeScript(script(QStringLiteral("function quelt_init() error('no gauge here') end"),
                                0, QStringLiteral("true"), QStringLiteral("Altimeter")));
    QVERIFY(!eval.hasGaugeScript());
    QCOMPARE(results(result, true), QStringList());
    QCOMPARE(results(result, false).size(), 1);
    QVERIFY(results(result, false).first().startsWith(QStringLiteral("Error function exec.\n")));
    QVERIFY(results(result, false).first().contains(QStringLiteral("no gauge here")));
    QCOMPARE(tag.size(), 0);

    result.clear();
    eval.loadGaugeScript(script(QStringLiteral("function quelt_init() end"), 0, QStringLiteral("true"),
                                QStringLiteral("Altimeter")));
    // A successful load sends the shared valid text once and the parameters tag once.
    QVERIFY(eval.hasGaugeScript());
    QCOMPARE(results(result, true), QStringList({DevEval::ValidScriptText}));
    QCOMPARE(tag.size(), 1);
    QCOMPARE(tag.last().value(0).toString(), QStringLiteral("Altimeter"));
    // An empty tag replaces the board's too.
    eval.loadGaugeScript(script(QString(), 0, QStringLiteral("true"), QString()));
    QCOMPARE(tag.last().value(0).toString(), QString());

    result.clear();
    // Text that does not parse gets a different error prefix from a script that fails while
    // running.
    eval.loadGaugeScript(QStringLiteral("this is not Lua"));
    QVERIFY(results(result, false).value(0).startsWith(QStringLiteral("Error script is invalid.\n")));
    // No script at all is no error.
    result.clear();
    // An empty script is reported as valid, not as an error.
    eval.loadGaugeScript(QString());
    QCOMPARE(results(result, true), QStringList({DevEval::ValidScriptText}));
}

void TstGaugeEval::valuesGoToAnAttachedWindowWhenChanged()
{
    DevQuelt_v1_00::Eval eval;
    eval.loadGaugeScript(quelt(QStringLiteral("1, 10, 1, 0"), QStringLiteral("100, 20")));
    // In signalViewValue, argument 1 is the channel (Inner or Outer) and argument 2 is a
    // DevViewValue with read, write and status.
    QSignalSpy values(&eval, &DevChannelEval::signalViewValue);
    QByteArray frame = QueltFrame;
    QVERIFY(evaluate(eval, frame));
    // The values were evaluated but not sent, because values go out only while a view is attached.
    QCOMPARE(values.size(), 0);   // no window
    eval.setViewAttached(true);
    // The inner value goes from 1 to 2 and the target from 10 to 11; the outer results stay 100
    // and 20.
    eval.loadGaugeScript(quelt(QStringLiteral("2, 11, 1, 0"), QStringLiteral("100, 20")));
    QVERIFY(evaluate(eval, frame));
    QCOMPARE(values.size(), 1);   // the inner shaft changed; the outer did not
    QCOMPARE(values.last().value(1).toInt(), int(DevQuelt_v1_00::Eval::Inner));
    const auto shown = values.last().value(2).value<DevViewValue>();
    QCOMPARE(shown.read, 2.0);
    QCOMPARE(shown.write, 11.0);
    QCOMPARE(shown.status, 1);
    QVERIFY(evaluate(eval, frame));
    QCOMPARE(values.size(), 1);   // nothing changed: nothing sent
    // 2.0000001 differs from 2 by 1e-7, which is within the comparison tolerance, so the inner
    // channel counts as unchanged. The outer target moving from 20 to 21 sends one outer value.
    eval.loadGaugeScript(quelt(QStringLiteral("2.0000001, 11, 1, 0"), QStringLiteral("100, 21")));
    QVERIFY(evaluate(eval, frame));
    QCOMPARE(values.size(), 2);   // the value within the tolerance; the outer target moved
    QCOMPARE(values.last().value(1).toInt(), int(DevQuelt_v1_00::Eval::Outer));
}

void TstGaugeEval::manualTargets()
{
    DevQuelt_v1_00::Eval eval;
    eval.loadGaugeScript(quelt(QStringLiteral("0, 300, 1, 1"), QStringLiteral("0, 400")));
    QByteArray frame = QueltFrame;
    QVERIFY(evaluate(eval, frame));
    // Outside manual mode the typed target is dropped, not held for later, so innerTarget stays at
    // the script's 300.
    eval.setInnerData(10);   // not in manual mode: ignored
    QCOMPARE(eval.innerTarget(), quint16(300));
    eval.setManualOutputs(true);
    // Typed targets are clamped like script results: 5000 becomes 4096 and -5 becomes 0.
    eval.setInnerData(5000);
    eval.setOuterData(-5);
    QVERIFY(evaluate(eval, frame));   // no script runs, the typed targets go out
    QCOMPARE(u16(frame, 2), quint16(4096));
    QCOMPARE(u16(frame, 0), quint16(0));
    QCOMPARE(quint8(frame[6]), quint8(0x3F));   // the lamps keep their last values
    eval.setManualOutputs(false);
    // Leaving manual mode hands control back to the script, so the inner target is 300 again.
    QVERIFY(evaluate(eval, frame));
    QCOMPARE(u16(frame, 2), quint16(300));

    DevBrimmet_v1_00::Eval one;
    // On the one-shaft board, manual mode sends the typed target even with no script loaded.
    one.setManualOutputs(true);
    one.setData(1270);
    QByteArray small = BrimmetFrame;
    QVERIFY(evaluate(one, small));
    QCOMPARE(u16(small, 0), quint16(1270));
}

// The file keeps each script's text apart from its engine: a script that failed
// to load is stored as given, never removed; Save stores, Run does not, on both
// boards.
void TstGaugeEval::deviceFileAndSaves()
{
    const QString path = m_folder->devicesDir() + QStringLiteral("/Brimmet v1.00_S1.json");
    const QString good = script(QStringLiteral("function brimmet_exec() return 1, 2, 0, 0 end"));
    const QString events = QStringLiteral("function on_device_attach() end");
    // The device file holds the event script under "device_event" and the gauge script under
    // "brimmet".
    QVERIFY(BoardTest::writeDeviceFile(path, {{QStringLiteral("device_event"), events},
                                              {QStringLiteral("brimmet"), good}}));
    DevBrimmet_v1_00::Eval eval;
    eval.setConfigPath(path);
    // loadScripts reads the file at the path given to setConfigPath; the gauge script runs and the
    // event script gets its own engine.
    eval.loadScripts();
    QVERIFY(eval.hasGaugeScript());
    QCOMPARE(eval.getGaugeScript(), good);
    QVERIFY(eval.hasEventEngine());

    const QString broken = script(QStringLiteral("function brimmet_init() error('x') end"));
    // slotScriptLoad runs the text without writing the file. Its failing init unloads the gauge
    // script, while the file still holds good.
    eval.slotScriptLoad(broken);   // Run: nothing stored
    QVERIFY(!eval.hasGaugeScript());
    JsonStore store;
    store.fileName = path;
    QVERIFY(store.load());
    QCOMPARE(store.getValue(QStringLiteral("brimmet")), good);
    // slotScriptSave writes the text even though it fails to run, and leaves the event script
    // under device_event as it was.
    eval.slotScriptSave(broken);   // Save: stored as typed, though it does not run
    QVERIFY(store.load());
    QCOMPARE(store.getValue(QStringLiteral("brimmet")), broken);
    QCOMPARE(store.getValue(QStringLiteral("device_event")), events);

    // A new evaluator reads what was stored; saving keeps the failing text.
    DevBrimmet_v1_00::Eval again;
    again.setConfigPath(path);
    again.loadScripts();
    // The stored failing script is read but does not run.
    QVERIFY(!again.hasGaugeScript());
    // saveScripts writes back the text it read, not an empty one, so a script that fails is not
    // lost from the file.
    again.saveScripts();
    QVERIFY(store.load());
    QCOMPARE(store.getValue(QStringLiteral("brimmet")), broken);

    // The two-shaft board: the same rules under its own key.
    const QString queltPath = m_folder->devicesDir() + QStringLiteral("/Quelt v1.00_S2.json");
    DevQuelt_v1_00::Eval two;
    two.setConfigPath(queltPath);
    // Running a script, here a one-shaft one, does not create the two-shaft board's file.
    two.slotScriptLoad(good);
    QVERIFY(!QFile::exists(queltPath));
    // Saving creates the file and stores the text under the "quelt" key.
    two.slotScriptSave(quelt(QStringLiteral("0, 1, 0, 0"), QString()));
    JsonStore queltStore;
    queltStore.fileName = queltPath;
    QVERIFY(queltStore.load());
    QVERIFY(queltStore.getValue(QStringLiteral("quelt")).contains(QStringLiteral("quelt_inner_exec")));
}

void TstGaugeEval::exportWritesBothScripts()
{
    // The folder is shared across tests. Clearing it leaves only the files written here, so
    // exportAllScriptsTo below counts exactly 3.
    QDir(m_folder->devicesDir()).removeRecursively();
    const QString path = m_folder->devicesDir() + QStringLiteral("/Quelt v1.00_E1.json");
    const QString events = QStringLiteral("parameters = { aircraft = 'C172', tag = 'Events' }\n"
                                          "function on_device_attach() end");
    // This gauge script's parameters have a tag but no aircraft.
    const QString gauge = QStringLiteral("parameters = { tag = 'Alt' }\nfunction quelt_init() end");
    QVERIFY(BoardTest::writeDeviceFile(path, {{QStringLiteral("device_event"), events},
                                              {QStringLiteral("quelt"), gauge}}));
    QTemporaryDir out;
    int count = 0;
    DevQuelt_v1_00::Eval eval;
    // count receives the number of script files written: the event script and the gauge script.
    QVERIFY(eval.exportScripts(out.path(), path, &count));
    QCOMPARE(count, 2);
    // The names are sorted so the comparison does not depend on directory order.
    QStringList names = QDir(out.path()).entryList(QDir::Files, QDir::Name);
    QCOMPARE(names, QStringList({QStringLiteral("Quelt V1.00 - Device Events - C172 - Events.lua"),
                                 QStringLiteral("Quelt V1.00 - Script - .lua")}));
    QFile file(out.path() + QStringLiteral("/Quelt V1.00 - Script - .lua"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(file.readAll()), gauge);

    // Through the model list: the Brimmet's file goes to the Brimmet's evaluator.
    DevQuelt_v1_00::Driver::registerModel();
    DevBrimmet_v1_00::Driver::registerModel();
    QVERIFY(BoardTest::writeDeviceFile(m_folder->devicesDir() + QStringLiteral("/Brimmet v1.00_E2.json"),
                                       {{QStringLiteral("brimmet"),
                                         QStringLiteral("parameters = { aircraft = 'B', tag = 'One' }")}}));
    QTemporaryDir all;
    // Two files from the Quelt device file and one from the Brimmet device file make 3.
    QCOMPARE(DevEval::exportAllScriptsTo(all.path()), 3);
    QVERIFY(QFile::exists(all.path() + QStringLiteral("/Brimmet V1.00 - Script - B - One.lua")));
}

void TstGaugeEval::templatesLoadAndRun()
{
    DevQuelt_v1_00::Eval two;
    const QString twoTemplate = DevQuelt_v1_00::Eval::scriptKind().scriptTemplate();
    // The template's size is pinned at 868 characters, so any edit to it shows up here.
    QCOMPARE(twoTemplate.size(), 868);
    QSignalSpy result(&two, &DevEval::signalScriptResult);
    two.setViewAttached(true);
    // The template must load as a valid script with nothing added.
    two.loadGaugeScript(twoTemplate);
    QCOMPARE(results(result, true), QStringList({DevEval::ValidScriptText}));
    DevBrimmet_v1_00::Eval one;
    one.loadGaugeScript(DevBrimmet_v1_00::Eval::scriptKind().scriptTemplate());
    QVERIFY(one.hasGaugeScript());
    // The template ends with led2 followed by the end that closes its function.
    QVERIFY(DevBrimmet_v1_00::Eval::scriptKind().scriptTemplate().endsWith(QStringLiteral("led2\nend")));
}

QTEST_GUILESS_MAIN(TstGaugeEval)
#include "tst_gaugeeval.moc"
