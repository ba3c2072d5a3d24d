// The Norva evaluator without a board: its fixed lists and keys, the passes
// of the cycle with their scripts (edge cases by table), the script
// interface, the device file and the export.
#include "support/BoardTestSupport.h"
#include "support/DevFakeClock.h"

#include "common/JsonStore.h"
#include "service/boards/norva/ControlScripts.h"
#include "service/boards/norva/Eval.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace DevNorva_v2_00;

namespace {

// A script with parameters enabled and the given delay, then the body.
QString script(const QString &body, int delay = 0, bool enabled = true, const QString &tag = QStringLiteral("T"))
{
    // One arg() call fills %1 (tag) and %2 (enabled); the next two fill %3 (delay) and %4 (body).
    return QStringLiteral("parameters = { aircraft = \"Test\", tag = \"%1\", enabled = %2, delay = %3 }\n%4")
        .arg(tag, enabled ? QStringLiteral("true") : QStringLiteral("false"))
        .arg(delay)
        .arg(body);
}

const quint8 *bytes(const QByteArray &b)
{
    // The pointer is into b's buffer. For a temporary argument it is valid only until the end of
    // the full expression, which is how every caller here uses it.
    return reinterpret_cast<const quint8 *>(b.constData());
}

// The analog frame with readings for the first channels, the rest 0.
QByteArray analogFrame(const QList<int> &values)
{
    // Each reading takes two bytes, low byte first: 1023 becomes 0xFF, 0x03 at offsets 2i and
    // 2i+1. Bits above 16 are dropped.
    QByteArray f(Eval::AnalogFrameSize, '\0');
    for (int i = 0; i < values.size(); ++i) {
        f[2 * i] = char(values[i] & 0xFF);
        f[2 * i + 1] = char((values[i] >> 8) & 0xFF);
    }
    return f;
}

QByteArray filled(int size, const QByteArray &head)
{
    QByteArray f = head;
    // Pads head with zero bytes up to size; a longer head is cut to size.
    f.resize(size, '\0');
    return f;
}

// One control's script for a row of the table: kind, bank (or index), port.
struct Load
{
    int kind;
    int bank;
    int port;
    QString body;
};

void load(Eval &eval, const Load &l)
{
    eval.loadScript(l.kind, quint8(l.bank), quint8(l.port), l.body);
}

int countFor(const QSignalSpy &spy, qint32 kind, quint16 index)
{
    // Counts the spied emissions whose first argument equals kind and whose second equals index.
    int n = 0;
    for (const QList<QVariant> &args : spy)
        n += args.at(0).toInt() == kind && args.at(1).toInt() == index ? 1 : 0;
    return n;
}

} // namespace

// Declared so that QList<Load> can serve as a data-table column in passes_data.
Q_DECLARE_METATYPE(Load)

class TstNorvaEval : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    // A fresh log capture per test (made in init), so counts such as the one in
    // deviceFileLosesNothing see only that test's lines.
    void cleanup() { m_log.reset(); }

    void listsKeysAndTemplates();
    void passes_data();
    void passes();
    void analogResultsAndDelay();
    void encoderTypes_data();
    void encoderTypes();
    void manualOutputsWriteEveryCycle();
    void nativeFunctions_data();
    void nativeFunctions();
    void loadResultsAndTags();
    void deviceFileLosesNothing();
    void exportNeverOverwrites();
    void refreshAllSendsEveryControl();

private:
    // Returns a Lua statement, built by BoardTest, that notes the expression's value in m_notes;
    // passes() reads those lines back in order.
    QString note(const QString &expression) const { return BoardTest::noteStatement(m_notes, expression); }

    std::unique_ptr<DevTestFolder> m_folder;
    std::unique_ptr<DevLogCapture> m_log;
    QString m_notes;
};

void TstNorvaEval::initTestCase()
{
    qRegisterMetaType<Load>();
    m_folder = std::make_unique<DevTestFolder>();
    // The notes file is removed in init, so each test and data row starts with no lines.
    m_notes = m_folder->root() + QStringLiteral("/notes.txt");
}

void TstNorvaEval::init()
{
    QFile::remove(m_notes);
    m_log = std::make_unique<DevLogCapture>();
}

void TstNorvaEval::listsKeysAndTemplates()
{
    Eval e;
    // 16 + 112 + 52 + 64 = 244 controls, the count that refreshAll and the device file checks rely
    // on.
    QCOMPARE(e.analogs().size(), 16);
    QCOMPARE(e.inputs().size(), 112);
    QCOMPARE(e.encoders().size(), 52);
    QCOMPARE(e.outputs().size(), 64);
    // Inputs take eight ports per bank: index 111 = 13 × 8 + 7. Its key, counting from one, is
    // 14_08.
    const InputChannel *last = e.inputs()[111];
    QCOMPARE(last->index, quint16(111));
    QCOMPARE(last->bank, quint8(13));
    QCOMPARE(last->port, quint8(7));
    QCOMPARE(e.outputs()[63]->bank, quint8(7));
    for (const EncoderChannel *c : e.encoders())
        QCOMPARE(c->type, quint8(0));

    QCOMPARE(e.keyOf(*e.analogs()[15]), QStringLiteral("norva_analog_16"));
    QCOMPARE(e.keyOf(*e.inputs()[111]), QStringLiteral("norva_input_14_08"));
    QCOMPARE(e.keyOf(*e.encoders()[6]), QStringLiteral("norva_encoder_07"));
    // Output index 9 is bank 1 port 1 (9 = 1 × 8 + 1), written as 02_02.
    QCOMPARE(e.keyOf(*e.outputs()[9]), QStringLiteral("norva_output_02_02"));

    // The editor's templates: the whole text's length, the delay, and they run.
    const struct
    {
        ControlKind kind;
        int length;
        int delay;
    } templates[] = {{KindAnalog, 435, 100}, {KindInput, 811, 0}, {KindEncoder, 459, 0}, {KindOutput, 282, 200}};
    for (const auto &t : templates) {
        const QString text = ControlScripts::scriptTemplate(t.kind);
        QCOMPARE(text.size(), t.length);
        QVERIFY(text.contains(QStringLiteral("\n  delay = %1\n}\n\n").arg(t.delay)));
        LuaEngine engine;
        engine.setScript(text);
        // Each template must load as Lua, with the loader's error shown on failure.
        QVERIFY2(engine.load(), qPrintable(engine.getError()));
    }
    QVERIFY(ControlScripts::scriptTemplate(KindEncoder).contains(QStringLiteral("return 0 -- 0=blue, 1=alps, 2=cts288")));
}

// Each row loads scripts, runs passes and compares the lines the scripts (and,
// for output passes, the test) noted. Passes: "a:HEX" analog, "i:HEX" input,
// "e:HEX" encoder frame (the frame's first bytes, the rest 0), "o" an output
// pass, "o+" one after the window raised the send flag; an output pass notes
// "write" and bank 0, or "none".
void TstNorvaEval::passes_data()
{
    QTest::addColumn<QList<Load>>("loads");
    QTest::addColumn<QStringList>("passes");
    QTest::addColumn<QStringList>("expected");

    // Builds a Lua function that notes `what` and then returns `result` (1 by default).
    const auto noting = [this](const QString &function, const QString &what, const QString &result = "1") {
        return QStringLiteral("function %1 %2 return %3 end\n").arg(function, note(what), result);
    };

    // A raw reading of 0xFFFF reaches analog_exec as 1023.
    QTest::newRow("analog 65535 reads 1023")
        << QList<Load>{{KindAnalog, 0, 0, script(noting("analog_exec(v)", "v", "v"))}}
        << QStringList{"a:ffff"} << QStringList{"1023"};

    QString levels;
    for (const char *name : {"down", "press", "up", "on", "off"})
        levels += noting(QStringLiteral("input_event_%1()").arg(QLatin1String(name)), QStringLiteral("'%1'").arg(QLatin1String(name)));
    // There are five pressed passes, then two released. The first pressed pass gives down and each
    // later one press; the first release gives up. With delay 0, on follows every pressed pass and
    // off every released one.
    QTest::newRow("input held five passes: down, press, up; on and off with delay 0")
        << QList<Load>{{KindInput, 0, 0, script(levels)}}
        << QStringList{"i:01", "i:01", "i:01", "i:01", "i:01", "i:00", "i:00"}
        << QStringList{"down", "on", "press", "on", "press", "on", "press", "on", "press", "on", "up", "off", "off"};

    // Input bank 13 port 7 is bit 0x80 of the 14th input byte.
    QTest::newRow("input of bank 14 port 8")
        << QList<Load>{{KindInput, 13, 7, script(noting("input_event_down()", "'last'"))}}
        << QStringList{"i:0000000000000000000000000080"} << QStringList{"last"};

    QList<Load> analogs;
    for (int i = 0; i < 5; ++i)
        analogs << Load{KindAnalog, i, 0,
                        script(QStringLiteral("function analog_exec(v) %1 %2 return v end")
                                   .arg(note(QString::number(i + 1)), i == 2 ? QStringLiteral("error('boom')") : QString()))};
    // The first cycle notes 1, 2, 3, and the error in analog 3 stops the rest of that cycle. In
    // the second cycle analog 3 no longer runs, so 1, 2, 4, 5 follow.
    QTest::newRow("a Lua error in analog 3 leaves 4 to 16 for that cycle")
        << analogs << QStringList{"a:0100", "a:0100"} << QStringList{"1", "2", "3", "1", "2", "4", "5"};

    // Encoder index 5 reads byte 5, where 0xfd is −3 as a signed byte. An all-zero frame calls no
    // encoder_exec.
    QTest::newRow("encoder step of -3, then none")
        << QList<Load>{{KindEncoder, 5, 0, script(noting("encoder_exec(d)", "d", "d"))}}
        << QStringList{"e:0000000000fd", "e:00"} << QStringList{"-3"};

    // The first pass writes because bank 0 changed. An unchanged frame is written again only after
    // the send flag is raised ("o+").
    QTest::newRow("no output change means no write unless the send flag is set")
        << QList<Load>{{KindOutput, 0, 0, script("function output_exec() return true end")}}
        << QStringList{"o", "o", "o+", "o"} << QStringList{"write 01", "none", "write 01", "none"};

    // Only the script returning 0 lights its port (bit 0x01), since 0 is true in Lua. The note
    // shows bank 0 only, so bank 1's output is not compared here.
    QTest::newRow("output by Lua truth: 0 is on; false, nil, nothing, no function, disabled are off")
        << QList<Load>{{KindOutput, 0, 0, script("function output_exec() return 0 end")},
                       {KindOutput, 0, 1, script("function output_exec() return false end")},
                       {KindOutput, 0, 2, script("function output_exec() return nil end")},
                       {KindOutput, 0, 3, script("function output_exec() end")},
                       {KindOutput, 0, 4, script("function output_init() end")},
                       {KindOutput, 0, 5, script("function output_exec() return true end", 0, false)},
                       {KindOutput, 1, 0, script("function output_exec() return 1 end")}}
        << QStringList{"o"} << QStringList{"write 01"};

    // The failed port stops the first write, but the bit port 0 placed stays in the frame and goes
    // out on the next pass. The third pass has no change and writes nothing.
    QTest::newRow("a failed output_exec: no write now, the bits placed go out next cycle")
        << QList<Load>{{KindOutput, 0, 0, script("function output_exec() return true end")},
                       {KindOutput, 0, 1, script("function output_exec() error('boom') end")}}
        << QStringList{"o", "o", "o"} << QStringList{"none", "write 01", "none"};
}

void TstNorvaEval::passes()
{
    QFETCH(QList<Load>, loads);
    QFETCH(QStringList, passes);
    QFETCH(QStringList, expected);
    Eval e;
    for (const Load &l : loads)
        load(e, l);
    QStringList outputs;
    for (const QString &pass : passes) {
        // "o" and "o+" have no colon, so their head is empty and goes unused.
        const QByteArray head = QByteArray::fromHex(pass.section(QLatin1Char(':'), 1).toLatin1());
        if (pass.startsWith(QLatin1String("a:"))) {
            e.decodeAnalog(bytes(filled(Eval::AnalogFrameSize, head)));
        } else if (pass.startsWith(QLatin1String("i:"))) {
            e.decodeInputs(bytes(filled(Eval::InputFrameSize, head)));
        } else if (pass.startsWith(QLatin1String("e:"))) {
            e.decodeEncoders(bytes(filled(Eval::EncoderFrameSize, head)));
        } else {
            QByteArray &frame = e.outputFrame();
            if (pass == QLatin1String("o+"))
                frame[Eval::OutputSendFlag] = 1;
            auto *raw = reinterpret_cast<quint8 *>(frame.data());
            if (e.evalOutputs(raw)) {
                outputs << QStringLiteral("write %1").arg(raw[Eval::OutputFirstBank], 2, 16, QLatin1Char('0'));
                raw[Eval::OutputSendFlag] = 0;   // as the driver does after a good write
            } else {
                outputs << QStringLiteral("none");
            }
        }
    }
    // Output rows compare their write list; the other rows compare the lines their scripts noted.
    QCOMPARE(outputs.isEmpty() ? BoardTest::readLines(m_notes) : outputs, expected);
}

void TstNorvaEval::analogResultsAndDelay()
{
    DevFakeClock clock;
    Eval e;
    // With a window bound, signalViewValue is emitted and can be counted.
    e.setViewAttached(true);
    QSignalSpy values(&e, &DevChannelEval::signalViewValue);
    e.loadAnalogScript(script("function analog_exec(v) return 'no number' end"), 0);
    e.loadAnalogScript(script("function analog_exec(v) return 0/0 end"), 1);
    e.loadAnalogScript(script(QStringLiteral("n = 0 function analog_exec(v) n = n + 1 return n end"), 100), 2);
    const QByteArray frame = analogFrame({5, 5, 5});
    for (int pass = 0; pass < 3; ++pass) {
        e.decodeAnalog(bytes(frame));
        // Passes run at 0, 40 and 80 ms of fake time, and the clock stands at 120 ms after the
        // loop.
        clock.advance(40);
    }
    QCOMPARE(e.analogs()[0]->write, 0.0);
    QVERIFY(std::isnan(e.analogs()[1]->write));
    QCOMPARE(countFor(values, KindAnalog, 0), 1);   // the reading changed once
    QCOMPARE(countFor(values, KindAnalog, 1), 3);   // NaN differs every time
    // Delay 100: the timer started at load; nothing until more than 100 ms passed.
    QCOMPARE(e.analogs()[2]->write, 0.0);
    // At 120 ms the 100 ms delay has passed, so this pass calls analog_exec once and the counter
    // returns 1.
    e.decodeAnalog(bytes(frame));
    QCOMPARE(e.analogs()[2]->write, 1.0);
    // After a call that changed the value it is shown on every pass until the next call.
    const int before = countFor(values, KindAnalog, 2);
    e.decodeAnalog(bytes(frame));
    e.decodeAnalog(bytes(frame));
    // The two passes inside the new delay call no script, yet each emits the value again: before +
    // 2.
    QCOMPARE(countFor(values, KindAnalog, 2), before + 2);
    QCOMPARE(e.analogs()[2]->write, 1.0);
}

void TstNorvaEval::encoderTypes_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("changed");
    // 258 = 0x0102, so the type becomes 0x02.
    QTest::newRow("258 keeps its low byte") << "function encoder_init() return 258 end" << 2 << true;
    QTest::newRow("1.5 is no integer") << "function encoder_init() return 1.5 end" << 0 << true;
    QTest::newRow("a text is no number") << "function encoder_init() return 'alps' end" << 0 << true;
    QTest::newRow("no init keeps the type") << "function encoder_exec(d) return d end" << 7 << false;
}

void TstNorvaEval::encoderTypes()
{
    QFETCH(QString, body);
    QFETCH(int, type);
    QFETCH(bool, changed);
    Eval e;
    // A type set beforehand shows whether a load without encoder_init leaves it alone (7 stays) or
    // a failed conversion resets it to 0.
    e.encoders()[6]->type = 7;   // what an earlier script set
    e.loadEncoderScript(script(body), 6);
    QCOMPARE(int(e.encoders()[6]->type), type);
    QCOMPARE(e.encoderTypesChanged(), changed);
    // The 0x5A filler shows which bytes fillEncoderTypes writes. Encoder index i lands at byte i +
    // 1, so index 6 goes to byte 7 and the last encoder to byte 52, while byte 0 keeps its filler.
    QByteArray frame(Eval::EncoderTypesSize, char(0x5A));
    e.fillEncoderTypes(reinterpret_cast<quint8 *>(frame.data()));
    QCOMPARE(quint8(frame[0]), quint8(0x5A));   // byte 0 is not the pass's
    QCOMPARE(int(quint8(frame[7])), type);
    QCOMPARE(quint8(frame[52]), quint8(0));
}

void TstNorvaEval::manualOutputsWriteEveryCycle()
{
    Eval e;
    // Bank 2 port 3 is bit 1 << 3 = 0x08 of byte 3 + 2; in this frame the banks start at byte 3.
    e.loadOutputScript(script("function output_exec() return true end"), 2, 3);
    QByteArray &frame = e.outputFrame();
    auto *raw = reinterpret_cast<quint8 *>(frame.data());
    QVERIFY(e.evalOutputs(raw));
    // Byte 0 is cleared after the write, as passes() does with the send flag.
    raw[0] = 0;
    QCOMPARE(raw[3 + 2], quint8(0x08));

    // By hand (a window bound): the window's bits stay, and the frame goes out
    // on every cycle.
    e.setViewAttached(true);
    e.setManualOutputs(true);
    raw[3 + 2] = 0;
    raw[3 + 7] = 0xFF;
    for (int i = 0; i < 3; ++i)
        QVERIFY(e.evalOutputs(raw));
    QCOMPARE(raw[3 + 7], quint8(0xFF));
    QCOMPARE(raw[3 + 2], quint8(0));
    // Back to the scripts: one frame replaces every hand-set bit.
    e.setManualOutputs(false);
    QVERIFY(e.evalOutputs(raw));
    QCOMPARE(raw[3 + 7], quint8(0));
    QCOMPARE(raw[3 + 2], quint8(0x08));
    raw[0] = 0;
    // The frame is unchanged and byte 0 is cleared, so no write is asked for.
    QVERIFY(!e.evalOutputs(raw));
}

void TstNorvaEval::nativeFunctions_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<double>("expected");   // NaN: the call fails
    // Analog 1 reads 111 and analog 16 reads 1023. Numbers 0 and 17 lie outside 1..16 and give 0,
    // while 257 reads the same as 1. A non-integer raises a Lua error.
    QTest::newRow("getAnalog(1)") << "getAnalog(1)" << 111.0;
    QTest::newRow("getAnalog(16)") << "getAnalog(16)" << 1023.0;
    QTest::newRow("getAnalog(0)") << "getAnalog(0)" << 0.0;
    QTest::newRow("getAnalog(17)") << "getAnalog(17)" << 0.0;
    QTest::newRow("getAnalog(257) is analog 1") << "getAnalog(257)" << 111.0;
    QTest::newRow("getAnalog(1.5) raises") << "getAnalog(1.5)" << qQNaN();
    // Byte 13 holds 0x80, so input 14/8 is 1. Bank 15 and port 9 lie outside the board and give 0.
    QTest::newRow("getInput(14, 8)") << "getInput(14, 8)" << 1.0;
    QTest::newRow("getInput(1, 1)") << "getInput(1, 1)" << 0.0;
    QTest::newRow("getInput(15, 1)") << "getInput(15, 1)" << 0.0;
    QTest::newRow("getInput(1, 9)") << "getInput(1, 9)" << 0.0;
}

void TstNorvaEval::nativeFunctions()
{
    QFETCH(QString, call);
    QFETCH(double, expected);
    Eval e;
    QByteArray analog = analogFrame({111});
    // Bytes 30–31 are analog 16's reading.
    analog[30] = char(0xFF);
    analog[31] = char(0xFF);
    // The readings are decoded before the script loads, so the second decode runs the call against
    // them.
    e.decodeAnalog(bytes(analog));
    e.decodeInputs(bytes(filled(Eval::InputFrameSize, QByteArray(13, '\0') + char(0x80))));
    e.loadAnalogScript(script(QStringLiteral("function analog_exec(v) return %1 end").arg(call)), 0);
    QVERIFY(e.analogs()[0]->engine);
    e.decodeAnalog(bytes(analog));
    if (std::isnan(expected)) {
        QVERIFY(!e.analogs()[0]->engine);   // the failed call makes the control inert
        return;
    }
    QCOMPARE(e.analogs()[0]->write, expected);

    // The globals come after the main chunk: calling one there fails the load.
    QSignalSpy results(&e, &DevEval::signalScriptResult);
    // At the top level the call runs before the globals exist, so the load fails with one
    // invalid-script result.
    e.loadAnalogScript(script(QStringLiteral("local x = %1").arg(call)), 1);
    QVERIFY(!e.analogs()[1]->engine);
    QCOMPARE(results.size(), 1);
    QVERIFY(results[0][1].toString().startsWith(QStringLiteral("Error script is invalid.\n")));
}

void TstNorvaEval::loadResultsAndTags()
{
    Eval e;
    QSignalSpy results(&e, &DevEval::signalScriptResult);
    QSignalSpy tags(&e, &DevChannelEval::signalViewText);
    // No window: failures are reported, successes are not.
    e.loadInputScript(script("function input_event_down() return 1 end"), 1, 2);
    // The failed input_init reports "Error function exec." and leaves input bank 1 port 3 (index 1
    // × 8 + 3 = 11) with no engine.
    e.loadInputScript(script("function input_init() error('init') end"), 1, 3);
    QCOMPARE(results.size(), 1);
    QCOMPARE(results[0][0].toBool(), false);
    QVERIFY(results[0][1].toString().startsWith(QStringLiteral("Error function exec.\n")));
    QVERIFY(!e.inputs()[11]->engine);
    QCOMPARE(tags.size(), 2);   // each load clears the control's tag first

    // A window bound: a script without any function loads; a replaced tag is
    // cleared first and set when the load succeeds, left empty when it fails.
    e.setViewAttached(true);
    results.clear();
    tags.clear();
    // A script with no functions still loads, and with a window bound the success is reported as
    // "OK! Valid Script."
    e.loadOutputScript(script("local x = 1", 0, true, "Gear"), 0, 0);
    QCOMPARE(results.size(), 1);
    QCOMPARE(results[0][1].toString(), QStringLiteral("OK! Valid Script."));
    QCOMPARE(tags.size(), 2);
    QCOMPARE(tags[0][2].toString(), QString());
    QCOMPARE(tags[1][2].toString(), QStringLiteral("Gear"));
    e.loadOutputScript(QStringLiteral("this is not Lua"), 0, 0);
    QCOMPARE(tags.size(), 3);
    QCOMPARE(tags[2][2].toString(), QString());
    QCOMPARE(results.last()[0].toBool(), false);
    QVERIFY(results.last()[1].toString().startsWith(QStringLiteral("Error script is invalid.\n")));
    // After the failed load the control keeps no script text.
    QVERIFY(e.getOutputScript(0, 0).isEmpty());

    // Debug output reaches the editor only from engines loaded with a window bound.
    QSignalSpy debug(&e, &DevEval::signalScriptDebug);
    // Both engines run on the next decode, but only the one loaded while a window was bound sends
    // debug text.
    e.loadAnalogScript(script("function analog_exec(v) engine:print('seen') return v end"), 4);
    e.setViewAttached(false);
    e.loadAnalogScript(script("function analog_exec(v) engine:print('unseen') return v end"), 5);
    e.decodeAnalog(bytes(analogFrame({})));
    QCOMPARE(debug.size(), 1);
    QVERIFY(debug[0][1].toString().contains(QStringLiteral("seen")));
}

void TstNorvaEval::deviceFileLosesNothing()
{
    const QString path = m_folder->devicesDir() + QStringLiteral("/NORVA v2.00_FILE-1.json");
    // Only three of the 244 keys exist. One holds text that fails, one a working script, and one
    // an empty text.
    QVERIFY(BoardTest::writeDeviceFile(path, {{QStringLiteral("norva_analog_01"), QStringLiteral("broken(")},
                                              {QStringLiteral("norva_analog_02"), script("function analog_exec(v) return v end")},
                                              {QStringLiteral("norva_output_01_01"), QString()}}));
    Eval e;
    e.setConfigPath(path);
    QSignalSpy results(&e, &DevEval::signalScriptResult);
    e.loadScripts();
    QVERIFY(!e.analogs()[0]->engine);
    QVERIFY(e.analogs()[1]->engine);
    QVERIFY(!e.outputs()[0]->engine);
    // With no window: one failure per control whose key is missing or whose
    // script fails; a key holding an empty text is no script and no failure
    // (the missing device-events script is none either).
    int empty = 0, invalid = 0, fine = 0;
    for (const QList<QVariant> &r : results) {
        fine += r[0].toBool() ? 1 : 0;
        empty += r[1].toString() == QLatin1String("Error script is empty.\n") ? 1 : 0;
        invalid += r[1].toString().startsWith(QLatin1String("Error script is invalid.\n")) ? 1 : 0;
    }
    QCOMPARE(fine, 1);
    QCOMPARE(invalid, 1);
    // Every control except the three with keys reports an empty script: 244 − 3 = 241.
    QCOMPARE(empty, 16 + 112 + 52 + 64 - 3);
    QVERIFY(!e.encoders()[6]->engine);   // a control with no key is inert
    QCOMPARE(e.encoders()[6]->type, quint8(0));

    // Saving keeps the text that failed; a control the user cleared stores empty text.
    e.loadAnalogScript(QString(), 1);
    e.saveScripts();
    QCOMPARE(results.last()[1].toString(), QStringLiteral("File saved: \"%1\"").arg(path));
    JsonStore store;
    store.fileName = path;
    QVERIFY(store.load());
    QCOMPARE(store.getValue(QStringLiteral("norva_analog_01")), QStringLiteral("broken("));
    QCOMPARE(store.getValue(QStringLiteral("norva_analog_02")), QString());
    QVERIFY(store.keys().contains(QStringLiteral("norva_analog_02")));
    // The save writes every key, including device_event and the last output, even for controls
    // never loaded.
    QVERIFY(store.keys().contains(QStringLiteral("device_event")));
    QVERIFY(store.keys().contains(QStringLiteral("norva_output_08_08")));

    // A file that does not parse: one log line, nothing loaded, and the next
    // save moves it aside before writing.
    QFile bad(path);
    QVERIFY(bad.open(QIODevice::WriteOnly));
    // A cut-off JSON object, which the loader cannot parse.
    bad.write("{ \"norva_analog_01\": ");
    bad.close();
    Eval other;
    other.setConfigPath(path);
    QSignalSpy none(&other, &DevEval::signalScriptResult);
    other.loadScripts();
    QCOMPARE(none.size(), 0);
    // An unreadable file gives exactly one log line and no script results.
    QCOMPARE(m_log->count(QStringLiteral("settings file not readable, kept as it is")), 1);
    other.loadAnalogScript(script("function analog_exec(v) return v end"), 0);
    other.saveScripts();
    // The save moves the unparsable file to "<path>.bad" with its bytes unchanged before writing
    // the new one.
    QFile moved(path + QStringLiteral(".bad"));
    QVERIFY(moved.open(QIODevice::ReadOnly));
    QCOMPARE(moved.readAll(), QByteArray("{ \"norva_analog_01\": "));

    // A save that cannot write reports it with the path.
    Eval nowhere;
    // The folder does not exist, so the save cannot open its file.
    const QString missing = m_folder->root() + QStringLiteral("/no/such/folder/x.json");
    nowhere.setConfigPath(missing);
    QSignalSpy failed(&nowhere, &DevEval::signalScriptResult);
    nowhere.saveScripts();
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed[0][1].toString(), QStringLiteral("#ERROR# when save file: \"%1\"").arg(missing));
}

void TstNorvaEval::exportNeverOverwrites()
{
    const QString path = m_folder->devicesDir() + QStringLiteral("/NORVA v2.00_EXP-1.json");
    // The tag "Gear/Up!" shows up in file names as "GearUp".
    const QString same = QStringLiteral("parameters = { aircraft = 'C172', tag = 'Gear/Up!', enabled = true }\n");
    QVERIFY(BoardTest::writeDeviceFile(
        path, {{QStringLiteral("device_event"), QStringLiteral("parameters = { aircraft = 'C172', tag = 'Events' }")},
               {QStringLiteral("norva_analog_02"), same + QStringLiteral("-- second")},
               {QStringLiteral("norva_analog_01"), same + QStringLiteral("-- first")},
               {QStringLiteral("norva_analog_03"), QStringLiteral("-- no parameters")},
               {QStringLiteral("norva_input_14_08"), same},
               {QStringLiteral("norva_encoder_52"), QStringLiteral("broken(")},
               {QStringLiteral("norva_output_08_08"), same}}));
    QTemporaryDir out;
    Eval e;
    int count = 10;
    // count starts at 10 and ends at 16, so exportScripts adds the number of files written (6) to
    // it.
    QVERIFY(e.exportScripts(out.path(), path, &count));
    QCOMPARE(count, 16);
    const auto text = [&](const QString &name) {
        QFile f(out.path() + QLatin1Char('/') + name);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<missing>");
    };
    // The encoder's text that fails gives no file, while analog 3 with no parameters gets empty
    // name parts. Identical names gain " (2)".
    QCOMPARE(QDir(out.path()).entryList(QDir::Files, QDir::Name),
             QStringList({"NORVA V2.00 - Analog - .lua", "NORVA V2.00 - Analog - C172 - GearUp (2).lua",
                          "NORVA V2.00 - Analog - C172 - GearUp.lua", "NORVA V2.00 - Device Events - C172 - Events.lua",
                          "NORVA V2.00 - Input - C172 - GearUp.lua", "NORVA V2.00 - Output - C172 - GearUp.lua"}));
    // Analog 1 comes before analog 2 in the export, whatever the file's order.
    QVERIFY(text("NORVA V2.00 - Analog - C172 - GearUp.lua").endsWith(QStringLiteral("-- first")));
    QVERIFY(text("NORVA V2.00 - Analog - C172 - GearUp (2).lua").endsWith(QStringLiteral("-- second")));
    // A second export over the same folder writes new names beside the old.
    count = 0;
    QVERIFY(e.exportScripts(out.path(), path, &count));
    QCOMPARE(count, 6);
    // The second export writes six more names beside the first six: 12 in all.
    QCOMPARE(QDir(out.path()).entryList(QDir::Files).size(), 12);

    count = 3;
    // A missing device file makes the export fail and leaves count at 3.
    QVERIFY(!e.exportScripts(out.path(), m_folder->root() + QStringLiteral("/missing.json"), &count));
    QCOMPARE(count, 3);
}

void TstNorvaEval::refreshAllSendsEveryControl()
{
    Eval e;
    // Output bank 3 port 4 is lit by the first evalOutputs and then marked as edited.
    e.loadOutputScript(script("function output_exec() return true end", 0, true, "Lamp"), 3, 4);
    auto *raw = reinterpret_cast<quint8 *>(e.outputFrame().data());
    e.evalOutputs(raw);
    e.setEdited(KindOutput, 3, 4);
    QSignalSpy values(&e, &DevChannelEval::signalViewValue);
    QSignalSpy tags(&e, &DevChannelEval::signalViewText);
    QSignalSpy readWrite(&e, &DevChannelEval::signalDataReadWrite);
    e.refreshAll();
    // refreshAll emits one value and one tag for each of the 244 controls.
    QCOMPARE(values.size(), 244);
    QCOMPARE(tags.size(), 244);
    // Only the control marked by setEdited emits signalDataReadWrite, here with 0 and 1.
    QCOMPARE(readWrite.size(), 1);
    QCOMPARE(readWrite[0][0].toDouble(), 0.0);
    QCOMPARE(readWrite[0][1].toDouble(), 1.0);
    int lamp = -1;
    for (int i = 0; i < tags.size(); ++i)
        lamp = tags[i][2].toString() == QLatin1String("Lamp") ? i : lamp;
    QCOMPARE(tags[lamp][0].toInt(), int(KindOutput));
    // The lamp's index is 3 × 8 + 4 = 28.
    QCOMPARE(tags[lamp][1].toInt(), 3 * 8 + 4);
}

QTEST_GUILESS_MAIN(TstNorvaEval)
#include "tst_norvaeval.moc"
