// The Ondrel evaluator without a board: the I/O model from resource lists, every
// pass with its scripts, the script interface, the device file and the export.
#include "support/BoardTestSupport.h"
#include "support/DevFakeClock.h"

#include "common/JsonStore.h"
#include "service/boards/ondrel/ControlScripts.h"
#include "service/boards/ondrel/Driver.h"
#include "service/boards/ondrel/Eval.h"

#include <QDirIterator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace DevOndrel_v1_00;

namespace {

// Lays out up to 25 (kind, count) byte pairs at the start of a zeroed descriptor. An all-zero
// pair, including the padding after the last pair, ends the list.
QByteArray descriptor(const QList<QPair<int, int>> &pairs)
{
    QByteArray d(Eval::DescriptorSize, '\0');
    for (int i = 0; i < pairs.size() && i < 25; ++i) {
        d[2 * i] = char(pairs[i].first);
        d[2 * i + 1] = char(pairs[i].second);
    }
    return d;
}

// Gives a read-only byte view over the array; the pointer lives only as long as b does.
const quint8 *bytes(const QByteArray &b)
{
    return reinterpret_cast<const quint8 *>(b.constData());
}

// A script with parameters enabled and the given delay, then the body.
QString script(const QString &body, int delay = 0, bool enabled = true)
{
    // enabled becomes the Lua word true or false, and delay is the spacing of exec calls (see
    // analogPassClampsAndSpacesCalls).
    return QStringLiteral("parameters = { aircraft = \"Test\", tag = \"T\", enabled = %1, delay = %2 }\n%3")
        .arg(enabled ? QStringLiteral("true") : QStringLiteral("false"))
        .arg(delay)
        .arg(body);
}

// Builds a fresh model from the pairs. The result of buildIoModel is ignored here; tests that care
// about it call it directly.
std::unique_ptr<Eval> model(const QList<QPair<int, int>> &pairs)
{
    auto eval = std::make_unique<Eval>();
    eval->buildIoModel(bytes(descriptor(pairs)));
    return eval;
}

QStringList filesIn(const QString &folder)
{
    // Lists plain files only, sorted by name, so comparisons do not depend on the order the
    // directory returns.
    QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
    return names;
}

} // namespace

class TstOndrelEval : public QObject
{
    Q_OBJECT

private slots:
    // One folder serves the whole test case, so file names must not clash between slots.
    void initTestCase() { m_folder = std::make_unique<DevTestFolder>(); }
    // A new log capture per test function makes warning counts start from zero.
    void init() { m_log = std::make_unique<DevLogCapture>(); }
    void cleanup() { m_log.reset(); }

    void modelFromResourceLists();
    void countsAboveTheFramesAreClamped();
    void repeatedDescriptorBuildsEachChannelOnce();
    void analogPassClampsAndSpacesCalls();
    void disabledScriptRunsOnlyItsInit();
    void inputEventsFollowTheLevels();
    void encoderDeltasAndTypes();
    void encoderStepsSurviveAFailingNeighbour();
    void outputsByLuaTruthAndFailure();
    void manualOutputsWriteEveryCycle();
    void motorCompassAndPwmFrames_data();
    void motorCompassAndPwmFrames();
    void hallRotaryGetsStatusAndValue();
    void nativeFunctions_data();
    void nativeFunctions();
    void loadFailuresAndResults();
    void deviceFileKeepsTextsPerKey();
    void exportWritesUniqueFilesAndCountsThem();
    void templatesAndPresetsLoad();

private:
    std::unique_ptr<DevTestFolder> m_folder;
    std::unique_ptr<DevLogCapture> m_log;
};

void TstOndrelEval::modelFromResourceLists()
{
    // The pairs are 3 analogs and 2 input banks of 8 ports each (16 channels); the 0,0 pair ends
    // the list before the encoders. Input 8 is the first port of the second bank.
    auto eval = model({{4, 3}, {5, 2}, {0, 0}, {6, 4}});
    QCOMPARE(eval->count(KindAnalog), 3);
    QCOMPARE(eval->analogs().size(), 3);
    QCOMPARE(eval->count(KindInput), 2);
    QCOMPARE(eval->inputs().size(), 16);
    QCOMPARE(eval->inputs()[8]->index, quint16(8));
    QCOMPARE(eval->inputs()[8]->bank, quint8(1));
    QCOMPARE(eval->inputs()[8]->port, quint8(0));
    QCOMPARE(eval->count(KindEncoder), 0);   // after the end of the list

    Eval empty;
    QVERIFY(empty.buildIoModel(bytes(descriptor({}))));
    QCOMPARE(empty.analogs().size() + empty.inputs().size() + empty.outputs().size(), 0);

    // A count of 0 stops the list; a kind above 12 is passed over.
    Eval zero;
    // The list stops at 6,0 as the comment says, but unlike the empty descriptor the build reports
    // false. The output pair after it is never read.
    QVERIFY(!zero.buildIoModel(bytes(descriptor({{4, 1}, {6, 0}, {7, 1}}))));
    QCOMPARE(zero.count(KindAnalog), 1);
    QCOMPARE(zero.count(KindEncoder), 0);
    QCOMPARE(zero.count(KindOutput), 0);
    Eval skip;
    // Kind 13 is skipped and 2 output banks give 16 channels. Kinds 1 to 3, one each, land in the
    // user-tag and Ethernet counts, which sum to 3. No output has an engine until a script is
    // loaded.
    QVERIFY(skip.buildIoModel(bytes(descriptor({{13, 5}, {7, 2}, {1, 1}, {2, 1}, {3, 1}}))));
    QCOMPARE(skip.outputs().size(), 16);
    QCOMPARE(skip.userTagCount() + skip.ethLocalCount() + skip.ethRemoteCount(), 3);
    QCOMPARE(skip.outputs()[15]->index, quint16(15));
    QCOMPARE(skip.outputs()[0]->engine.get(), nullptr);
}

void TstOndrelEval::countsAboveTheFramesAreClamped()
{
    // Each count is cut to its limit: 200→28, 255→58, 100→57, 99→56, 11→10, 50→10, 3→1, 17→16,
    // 40→16. The log holds a single WARN line, naming the analog cut.
    auto eval = model({{4, 200}, {5, 255}, {6, 100}, {7, 99}, {8, 11}, {9, 50}, {10, 3}, {11, 17}, {12, 40}});
    QCOMPARE(eval->count(KindAnalog), 28);
    QCOMPARE(eval->count(KindInput), 58);
    QCOMPARE(eval->inputs().size(), 58 * 8);
    QCOMPARE(eval->count(KindEncoder), 57);
    QCOMPARE(eval->count(KindOutput), 56);
    QCOMPARE(eval->count(KindStepper), 10);
    QCOMPARE(eval->count(KindServo), 10);
    QCOMPARE(eval->count(KindCompass), 1);
    QCOMPARE(eval->count(KindHallRotary), 16);
    QCOMPARE(eval->count(KindPca9685), 16);
    QCOMPARE(m_log->count(QStringLiteral("[WARN ] ")), 1);
    QVERIFY(m_log->contains(QStringLiteral("kind 4: 200 to 28")));

    // Every pass stays inside its frame with the largest model.
    const QString all = script(QStringLiteral("function output_exec() return true end"));
    // Loads 56 * 8 = 448 scripts that all return true, one for every output of the largest model.
    for (int b = 0; b < 56; ++b)
        for (int p = 0; p < 8; ++p)
            eval->loadOutputScript(all, quint8(b), quint8(p));
    // Eight guard bytes of 0x5A sit past OutputFrameSize and must survive the pass. Bytes 1 to 56
    // hold one bank each, all bits set.
    QByteArray frame(Eval::OutputFrameSize + 8, char(0x5A));
    std::fill(frame.begin(), frame.begin() + Eval::OutputFrameSize, '\0');
    QVERIFY(eval->processOutputs(reinterpret_cast<quint8 *>(frame.data())));
    QCOMPARE(frame.mid(Eval::OutputFrameSize), QByteArray(8, char(0x5A)));
    QCOMPARE(frame.mid(1, 56), QByteArray(56, char(0xFF)));
}

void TstOndrelEval::repeatedDescriptorBuildsEachChannelOnce()
{
    Eval eval;
    // Analog is listed twice in one descriptor, and the build runs twice. The result is still 3
    // analog channels and one bank of 8 outputs, not a sum.
    const QByteArray d = descriptor({{4, 2}, {7, 1}, {4, 3}});
    eval.buildIoModel(bytes(d));
    eval.buildIoModel(bytes(d));
    QCOMPARE(eval.analogs().size(), 3);
    QCOMPARE(eval.count(KindAnalog), 3);
    QCOMPARE(eval.outputs().size(), 8);
}

void TstOndrelEval::analogPassClampsAndSpacesCalls()
{
    DevFakeClock clock;
    auto eval = model({{4, 2}});
    // Channel 0 returns v plus calls/1000. After three passes with its read clamped to 1023, that
    // gives 1023 + 3/1000 = 1023.003.
    eval->loadAnalogScript(script(QStringLiteral("calls = 0\nfunction analog_exec(v) calls = calls + 1 return v + calls / 1000 end")), 0);
    eval->loadAnalogScript(script(QStringLiteral("calls = 0\nfunction analog_exec(v) calls = calls + 1 return calls end"), 100), 1);
    QByteArray frame(Eval::AnalogFrameSize, '\0');
    // Channel 0's read is 2 little-endian bytes. 1500 is above 1023, so it is clamped.
    frame[0] = char(1500 & 0xFF);
    frame[1] = char(1500 >> 8);
    // Byte 2 is the low byte of channel 1's read, so channel 1 reads 7.
    frame[2] = 7;
    for (int pass = 1; pass <= 3; ++pass)
        eval->processAnalog(bytes(frame));
    QCOMPARE(eval->analogs()[0]->read, quint16(1023));
    QCOMPARE(eval->analogs()[0]->write, 1023.003);   // once per pass with delay 0
    QCOMPARE(eval->analogs()[1]->write, 0.0);        // not before 100 ms
    clock.advance(120);
    // Of the two passes after 120 ms, only the first runs channel 1's script; the second falls
    // inside the 100 ms spacing. calls is therefore 1. Channel 1's read still follows every pass.
    eval->processAnalog(bytes(frame));
    eval->processAnalog(bytes(frame));
    QCOMPARE(eval->analogs()[1]->write, 1.0);
    QCOMPARE(eval->analogs()[1]->read, quint16(7));

    // While a window is bound, values are signalled on change and on refresh.
    QSignalSpy values(eval.get(), &DevEval::signalViewValue);
    eval->setViewAttached(true);
    // With refresh set, the next pass signals both channels even if a value is unchanged, which
    // gives the first 2 signals.
    eval->setRefresh(KindAnalog, true);
    eval->processAnalog(bytes(frame));
    QCOMPARE(values.size(), 2);
    eval->processAnalog(bytes(frame));
    // Channel 0's result changes every pass; channel 1's shows until a run repeats it.
    QCOMPARE(values.size(), 4);
}

void TstOndrelEval::disabledScriptRunsOnlyItsInit()
{
    auto eval = model({{6, 1}});
    eval->loadEncoderScript(script(QStringLiteral("function encoder_init() return 2 end\n"
                                                  "function encoder_exec(d) return 5 end"),
                                   0, false),
                            0);
    // encoder_init runs even though the script is disabled, and sets the channel's type to 2.
    QCOMPARE(eval->encoders()[0]->type, quint8(2));
    QByteArray deltas(Eval::EncoderFrameSize, '\0');
    deltas[0] = 3;
    eval->processEncoders(bytes(deltas));
    // The delta 3 is still recorded as read, but encoder_exec never runs, so write stays 0.
    QCOMPARE(eval->encoders()[0]->read, 3);
    QCOMPARE(eval->encoders()[0]->write, 0);
}

void TstOndrelEval::inputEventsFollowTheLevels()
{
    auto eval = model({{5, 1}});
    eval->loadInputScript(script(QStringLiteral("n = 0\n"
                                                "function input_event_down() n = n + 1 return n * 10 + 1 end\n"
                                                "function input_event_press() n = n + 1 return n * 10 + 2 end\n"
                                                "function input_event_up() n = n + 1 return n * 10 + 3 end")),
                          0, 2);
    QList<double> writes;
    for (int level : {0, 1, 1, 1, 0, 0}) {
        QByteArray banks(Eval::InputFrameSize, '\0');
        // Bit 2 of bank 0 is port 2, the channel the script was loaded into.
        banks[0] = char(level << 2);
        eval->processInputs(bytes(banks));
        writes << eval->inputs()[2]->write;
    }
    // The levels 0,1,1,1,0,0 give: no event (0), then down with n=1 (11), then press on each
    // further held pass (22, 32), then up (43). The last pass has no event, so write stays 43.
    QCOMPARE(writes, QList<double>({0, 11, 22, 32, 43, 43}));
    QCOMPARE(eval->inputs()[2]->event, quint8(EventNone));

    // Level callbacks: on every pass with delay 0.
    eval->loadInputScript(script(QStringLiteral("n = 0\nfunction input_event_on() n = n + 1 return n end\n"
                                                "function input_event_off() n = n + 1 return -n end")),
                          0, 3);
    QByteArray banks(Eval::InputFrameSize, '\0');
    // Bit 3 is port 3. Two passes held on call input_event_on twice, so n=2; the release pass
    // calls input_event_off, so n=3 and the write is -3.
    banks[0] = char(1 << 3);
    eval->processInputs(bytes(banks));
    eval->processInputs(bytes(banks));
    QCOMPARE(eval->inputs()[3]->write, 2.0);
    banks[0] = 0;
    eval->processInputs(bytes(banks));
    QCOMPARE(eval->inputs()[3]->write, -3.0);
}

void TstOndrelEval::encoderDeltasAndTypes()
{
    auto eval = model({{6, 3}});
    const QString exec = QStringLiteral("got = {}\nfunction encoder_exec(d) got[#got + 1] = d return d * 2 end\n");
    eval->loadEncoderScript(script(exec + QStringLiteral("function encoder_init() return 2 end")), 0);
    // Loading a script whose encoder_init returns a type marks the types as changed.
    // fillEncoderTypes reads them back below.
    QVERIFY(eval->encoderTypesChanged());
    eval->loadEncoderScript(script(exec + QStringLiteral("function encoder_init() return 300 end")), 1);
    eval->loadEncoderScript(script(exec + QStringLiteral("function encoder_init() return 2.5 end")), 2);
    QByteArray types(Eval::EncoderTypesSize, char(0x77));
    types[0] = 0;
    // Byte 0 is left as set, and the types of channels 0 to 2 fill bytes 1 to 3. An init of 300
    // (0x12C) keeps only its low byte 0x2C, 2.5 gives 0, and byte 4 keeps its 0x77.
    eval->fillEncoderTypes(reinterpret_cast<quint8 *>(types.data()));
    QCOMPARE(types.left(5), QByteArray::fromHex("0002 2c00 77"));

    QSignalSpy shown(eval.get(), &DevEval::signalViewValue);
    eval->setViewAttached(true);
    eval->setRefresh(KindEncoder, true);
    QByteArray deltas(Eval::EncoderFrameSize, '\0');
    // Channel 0 gets -3, and its script doubles it to -6. Channels 1 and 2 get 0.
    deltas[0] = char(-3);
    eval->processEncoders(bytes(deltas));
    QCOMPARE(eval->encoders()[0]->read, -3);
    QCOMPARE(eval->encoders()[0]->write, -6);
    QCOMPARE(eval->encoders()[1]->read, 0);
    QCOMPARE(shown.size(), 1);   // a delta of 0 shows nothing, refresh or not
    // The pass clears the refresh request it served.
    QVERIFY(!eval->refresh(KindEncoder));
}

void TstOndrelEval::encoderStepsSurviveAFailingNeighbour()
{
    auto eval = model({{6, 2}});
    // The error removes channel 0's engine during the pass. Its read is still recorded, and
    // channel 1 is still processed.
    eval->loadEncoderScript(script(QStringLiteral("function encoder_exec(d) error('broken') end")), 0);
    eval->loadEncoderScript(script(QStringLiteral("function encoder_exec(d) return d end")), 1);
    QByteArray deltas(Eval::EncoderFrameSize, '\0');
    deltas[0] = 4;
    deltas[1] = 9;
    eval->processEncoders(bytes(deltas));
    QCOMPARE(eval->encoders()[0]->engine.get(), nullptr);
    QCOMPARE(eval->encoders()[0]->read, 4);
    QCOMPARE(eval->encoders()[1]->write, 9);
}

void TstOndrelEval::outputsByLuaTruthAndFailure()
{
    auto eval = model({{7, 1}});
    // Lua truth decides each bit: 0 and 'x' are true, nil is false. Ports 0 and 2 give 0x05 in
    // bank byte 1, and byte 0 is set to 01 as the changed flag.
    eval->loadOutputScript(script(QStringLiteral("function output_exec() return 0 end")), 0, 0);
    eval->loadOutputScript(script(QStringLiteral("function output_exec() return nil end")), 0, 1);
    eval->loadOutputScript(script(QStringLiteral("function output_exec() return 'x' end")), 0, 2);
    QByteArray frame(Eval::OutputFrameSize, '\0');
    auto *f = reinterpret_cast<quint8 *>(frame.data());
    QVERIFY(eval->processOutputs(f));
    QCOMPARE(frame.left(2), QByteArray::fromHex("0105"));
    frame[0] = 0;
    // Byte 0 is cleared, and the same results leave the frame as it was, so the pass reports
    // nothing to send.
    QVERIFY(!eval->processOutputs(f));   // nothing changed, nothing to send

    // An error in the second of three scripts ends the pass before the third.
    eval->loadOutputScript(script(QStringLiteral("function output_exec() error('no') end")), 0, 1);
    eval->loadOutputScript(script(QStringLiteral("function output_exec() return false end")), 0, 2);
    QSignalSpy results(eval.get(), &DevEval::signalScriptResult);
    eval->setViewAttached(true);
    // Port 1 fails, so the pass stops and returns false. Port 2 keeps its earlier state 1, and
    // exactly one error result is signalled.
    QVERIFY(!eval->processOutputs(f));
    QCOMPARE(eval->outputs()[2]->state, quint8(1));
    QCOMPARE(results.size(), 1);
    QVERIFY(results[0][1].toString().startsWith(QStringLiteral("Error function exec.\n")));
    // The next pass has no engine on port 1, and port 2 now returns false. Only port 0's bit is
    // left: 0x01.
    QVERIFY(eval->processOutputs(f));
    QCOMPARE(quint8(frame[1]), quint8(0x01));
    QCOMPARE(eval->outputs()[1]->engine.get(), nullptr);
}

void TstOndrelEval::manualOutputsWriteEveryCycle()
{
    auto eval = model({{7, 1}});
    eval->loadOutputScript(script(QStringLiteral("n = 0\nfunction output_exec() n = n + 1 return true end")), 0, 0);
    QByteArray frame(Eval::OutputFrameSize, '\0');
    auto *f = reinterpret_cast<quint8 *>(frame.data());
    // While outputs are set by hand, a pass leaves the window's bits alone. It still reports a
    // frame to send each cycle, and the channel state stays 0.
    eval->setManualOutputs(true);
    frame[1] = char(0x80);   // as the window left it
    QVERIFY(eval->processOutputs(f));
    QVERIFY(eval->processOutputs(f));
    QCOMPARE(eval->outputs()[0]->state, quint8(0));
    eval->setManualOutputs(false);
    // Back in script mode, the hand-set 0x80 is gone: bank byte 1 holds only port 0's true, and
    // the changed flag is 1.
    QVERIFY(eval->processOutputs(f));
    QCOMPARE(quint8(frame[1]), quint8(0x01));   // every bit rewritten from its channel
    QCOMPARE(quint8(frame[0]), quint8(1));
}

void TstOndrelEval::motorCompassAndPwmFrames_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<double>("value");
    // The rows give the script, the bytes expected at channel 1's entry (channel 0 for the
    // compass), and the stored write value. Numbers go out as little-endian 16-bit words. Halves
    // round away from zero (1.5→2, -1.5→-2, 2.5→3), NaN becomes 0, and 70000 wraps to 70000 -
    // 65536 = 4464 (0x1170). The stepper count -1 comes out as ff ff.
    QTest::newRow("stepper") << int(KindStepper)
                             << "function stepper_motor_exec() return 2, 1, 0, 1, 5, -1 end"
                             << QByteArray::fromHex("1605 00ff ff") << -1.0;
    QTest::newRow("servo up") << int(KindServo) << "function servo_motor_exec() return 17, 1.5, 70000 end"
                              << QByteArray::fromHex("0102 0070 11") << 2.0;
    QTest::newRow("servo down") << int(KindServo) << "function servo_motor_exec() return 1, -1.5, 3 end"
                                << QByteArray::fromHex("01fe ff03 00") << -2.0;
    QTest::newRow("servo nan") << int(KindServo) << "function servo_motor_exec() return 1, 0/0, 3 end"
                               << QByteArray::fromHex("0100 0003 00") << 0.0;
    QTest::newRow("compass") << int(KindCompass) << "function compass_exec() return 3, 3599 end"
                             << QByteArray::fromHex("010f 0e") << 3599.0;
    QTest::newRow("pca9685") << int(KindPca9685) << "function pca9685_exec() return 70000 end"
                             << QByteArray::fromHex("7011") << 4464.0;
    QTest::newRow("pca9685 half") << int(KindPca9685) << "function pca9685_exec() return 2.5 end"
                                  << QByteArray::fromHex("0300") << 3.0;
}

void TstOndrelEval::motorCompassAndPwmFrames()
{
    QFETCH(int, kind);
    QFETCH(QString, body);
    QFETCH(QByteArray, entry);
    QFETCH(double, value);
    // The model has 2 steppers, 2 servos, 1 compass and 2 PCA9685 channels. Entries are 5 bytes
    // for motors, 3 for the compass and 2 for PWM.
    auto eval = model({{8, 2}, {9, 2}, {10, 1}, {12, 2}});
    const ControlKind k = ControlKind(kind);
    // Channel 1, or channel 0 for the only compass, because 1 % 1 is 0.
    eval->loadScript(k, 1 % (k == KindCompass ? 1 : 2), 0, script(body));
    const int index = k == KindCompass ? 0 : 1;
    const int size = k == KindStepper || k == KindServo ? 5 : k == KindCompass ? 3 : 2;
    QByteArray frame(50, '\0');
    // Only the stepper entry starts with 0xE0. The pass must keep those top three bits, which is
    // why expected ORs them back in.
    frame[index * size] = char(0xE0 & (k == KindStepper ? 0xE0 : 0));   // the bits a pass keeps
    auto *f = reinterpret_cast<quint8 *>(frame.data());
    bool ok = false;
    switch (k) {
    case KindStepper: ok = eval->processSteppers(f); break;
    case KindServo: ok = eval->processServos(f); break;
    case KindCompass: ok = eval->processCompass(f); break;
    default: ok = eval->processPca9685(f); break;
    }
    QVERIFY(ok);
    QByteArray expected = entry;
    if (k == KindStepper)
        expected[0] = char(expected[0] | 0xE0);
    QCOMPARE(frame.mid(index * size, size).toHex(), expected.toHex());
    QCOMPARE(frame.mid(0, index * size), QByteArray(index * size, '\0'));   // channel 0 has no script
    switch (k) {
    case KindStepper: QCOMPARE(eval->steppers()[1]->write, value); break;
    case KindServo: QCOMPARE(eval->servos()[1]->write, value); break;
    case KindCompass: QCOMPARE(double(eval->compasses()[0]->write), value); break;
    default: QCOMPARE(double(eval->pca9685s()[1]->write), value); break;
    }
}

void TstOndrelEval::hallRotaryGetsStatusAndValue()
{
    auto eval = model({{11, 2}});
    eval->loadHallRotaryScript(script(QStringLiteral("function hall_rotary_exec(s, v) return s * 100000 + v end")), 1);
    QByteArray payload(Eval::HallFrameSize, '\0');
    // Status bytes come one per channel from byte 0, so byte 1 is channel 1's status. Values are
    // 16-bit words from byte 16, so channel 1's value is at bytes 18 and 19.
    payload[1] = 13;
    payload[18] = char(8192 & 0xFF);
    payload[19] = char(8192 >> 8);
    eval->processHallRotary(bytes(payload));
    QCOMPARE(eval->hallRotaries()[1]->status, quint8(13));
    QCOMPARE(eval->hallRotaries()[1]->read, quint16(8192));
    // The script returns 13 * 100000 + 8192 = 1308192.
    QCOMPARE(eval->hallRotaries()[1]->write, 1308192.0);
}

void TstOndrelEval::nativeFunctions_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<double>("expected");   // NaN: the call raises an error
    // Analog numbers start at 1, so getAnalog(1) is channel 0 with its 700. Both 0 and one past
    // the count of 2 give 0, while 257 reads the same as 1. A table argument raises an error.
    QTest::newRow("analog 1") << "getAnalog(1)" << 700.0;
    QTest::newRow("analog 0") << "getAnalog(0)" << 0.0;
    QTest::newRow("analog count+1") << "getAnalog(3)" << 0.0;
    QTest::newRow("analog 257") << "getAnalog(257)" << 700.0;
    QTest::newRow("analog table") << "getAnalog({})" << qQNaN();
    // Banks and ports also start at 1, and the model has 40 banks: getInput(33, 1) is bank 32 port
    // 0, set below. Port 9, bank 0 and bank 41 are out of range and give 0.
    QTest::newRow("input 33.1") << "getInput(33, 1)" << 1.0;
    QTest::newRow("input port 9") << "getInput(1, 9)" << 0.0;
    QTest::newRow("input bank 0") << "getInput(0, 1)" << 0.0;
    QTest::newRow("input bank 41") << "getInput(41, 1)" << 0.0;
}

void TstOndrelEval::nativeFunctions()
{
    QFETCH(QString, call);
    QFETCH(double, expected);
    auto eval = model({{4, 2}, {5, 40}, {9, 1}});
    QByteArray analog(Eval::AnalogFrameSize, '\0');
    analog[0] = char(700 & 0xFF);
    analog[1] = char(700 >> 8);
    eval->processAnalog(bytes(analog));
    QByteArray banks(Eval::InputFrameSize, '\0');
    // Bank 32 bit 0 is input 32 * 8 = 256, as the check below confirms.
    banks[32] = 1;
    eval->processInputs(bytes(banks));
    QCOMPARE(eval->inputs()[256]->state, quint8(1));

    // The call's result becomes the servo position, which the pass stores as the servo's write
    // value.
    eval->loadServoMotorScript(script(QStringLiteral("function servo_motor_exec() return 0, %1, 0 end").arg(call)), 0);
    QVERIFY(eval->servos()[0]->engine);
    QByteArray frame(Eval::ServoFrameSize, '\0');
    const bool ok = eval->processServos(reinterpret_cast<quint8 *>(frame.data()));
    if (qIsNaN(expected)) {
        QVERIFY(!ok);
        // A call that raises an error drops the engine, and the pass fails.
        QCOMPARE(eval->servos()[0]->engine.get(), nullptr);
    } else {
        QVERIFY(ok);
        QCOMPARE(eval->servos()[0]->write, expected);
    }

    // The native functions exist only after the text's first run.
    eval->loadServoMotorScript(QStringLiteral("local x = ") + call, 0);
    // Here the call runs at load time, before the functions exist, so the load fails and leaves no
    // engine.
    QCOMPARE(eval->servos()[0]->engine.get(), nullptr);
}

void TstOndrelEval::loadFailuresAndResults()
{
    auto eval = model({{4, 1}, {7, 1}});
    QSignalSpy results(eval.get(), &DevEval::signalScriptResult);
    QSignalSpy tags(eval.get(), &DevEval::signalViewText);
    // Without a window no result is signalled, yet the tag text is still signalled once.
    eval->loadAnalogScript(QStringLiteral("x = 1"), 0);   // no window bound: nothing reported
    QCOMPARE(results.size(), 0);
    QVERIFY(eval->analogs()[0]->engine);
    QCOMPARE(tags.size(), 1);

    eval->setViewAttached(true);
    // A text with only a parameters table is valid. The tag is the third argument of the text
    // signal, and the caption names the model and the kind.
    eval->loadAnalogScript(QStringLiteral("parameters = { tag = 'Throttle' }"), 0);
    QCOMPARE(results.last()[1].toString(), QStringLiteral("OK! Valid Script."));
    QCOMPARE(tags.last()[2].toString(), QStringLiteral("Throttle"));
    QCOMPARE(eval->analogs()[0]->engine->caption, QStringLiteral("Ondrel V1.00 - Analog"));

    // An empty text is no script: no engine, and no fault.
    eval->loadAnalogScript(QString(), 0);
    QCOMPARE(eval->analogs()[0]->engine.get(), nullptr);
    QCOMPARE(results.last()[0].toBool(), true);

    // An error in analog_init fails the load, drops the engine and signals false with the error
    // text.
    eval->loadAnalogScript(QStringLiteral("function analog_init() error('bad init') end"), 0);
    QCOMPARE(eval->analogs()[0]->engine.get(), nullptr);
    QCOMPARE(results.last()[0].toBool(), false);
    QVERIFY(results.last()[1].toString().contains(QStringLiteral("bad init")));

    eval->loadOutputScript(QStringLiteral("function output_exec( end"), 0, 3);
    QVERIFY(results.last()[1].toString().startsWith(QStringLiteral("Error script is invalid.\n")));
    // A script that fails to compile is not returned by getOutputScript.
    // deviceFileKeepsTextsPerKey shows the text is still saved.
    QCOMPARE(eval->getOutputScript(0, 3), QString());
    eval->loadOutputScript(QStringLiteral("-- nothing"), 0, 3);
    QCOMPARE(eval->getOutputScript(0, 3), QStringLiteral("-- nothing"));

    // Channels outside the model are ignored.
    eval->loadAnalogScript(QStringLiteral("x = 1"), 5);
    eval->loadOutputScript(QStringLiteral("x = 1"), 1, 0);
    QCOMPARE(eval->getAnalogScript(5), QString());
}

void TstOndrelEval::deviceFileKeepsTextsPerKey()
{
    const QString path = m_folder->root() + QStringLiteral("/Ondrel v1.00_T1.json");
    QFile::remove(path);
    const QString good = script(QStringLiteral("function analog_exec(v) return v end"));
    const QString broken = QStringLiteral("function (");
    {
        JsonStore seed;
        seed.fileName = path;
        seed.setValue(QStringLiteral("device_event"), QStringLiteral("function on_device_attach() end"));
        seed.setValue(QStringLiteral("ondrel_analog_01"), good);
        // input_02_08 is bank 1, port 7 in zero-based numbers, which is why getInputScript(1, 7)
        // below comes back empty.
        seed.setValue(QStringLiteral("ondrel_input_02_08"), broken);   // fails to load, stays stored
        // This key has no compass on the model to load it, but it must come through the save
        // unchanged.
        seed.setValue(QStringLiteral("ondrel_compass_01"), QStringLiteral("-- not on this board"));
        QVERIFY(seed.save());
    }
    auto eval = model({{4, 2}, {5, 2}, {6, 1}, {7, 1}});
    eval->setConfigPath(path);
    eval->loadScripts();
    QVERIFY(eval->hasEventEngine());
    QCOMPARE(eval->getAnalogScript(0), good);
    QCOMPARE(eval->getInputScript(1, 7), QString());

    // Port 4 is saved under ondrel_output_01_05 and still holds the rejected text after the save.
    eval->loadOutputScript(broken, 0, 4);            // the user's text, rejected
    eval->loadOutputScript(good, 0, 5);
    eval->loadOutputScript(good, 0, 6);
    // Clearing port 6 saves an empty text under ondrel_output_01_07.
    eval->loadOutputScript(QString(), 0, 6);         // the user clearing it
    QSignalSpy results(eval.get(), &DevEval::signalScriptResult);
    eval->setViewAttached(true);
    eval->saveScripts();
    QCOMPARE(results.last()[1].toString(), QStringLiteral("File saved: \"%1\"").arg(path));

    JsonStore file;
    file.fileName = path;
    QVERIFY(file.load());
    QCOMPARE(file.getValue(QStringLiteral("ondrel_analog_01")), good);
    QCOMPARE(file.getValue(QStringLiteral("ondrel_input_02_08")), broken);
    QCOMPARE(file.getValue(QStringLiteral("ondrel_output_01_05")), broken);
    QCOMPARE(file.getValue(QStringLiteral("ondrel_output_01_06")), good);
    QCOMPARE(file.getValue(QStringLiteral("ondrel_output_01_07")), QString());
    QCOMPARE(file.getValue(QStringLiteral("ondrel_compass_01")), QStringLiteral("-- not on this board"));
    QVERIFY(file.keys().contains(QStringLiteral("ondrel_encoder_01")));   // saved empty, no script
    QCOMPARE(file.getValue(QStringLiteral("device_event")), QStringLiteral("function on_device_attach() end"));

    // A reload of the saved file gives the same scripts.
    auto again = model({{4, 2}, {5, 2}, {6, 1}, {7, 1}});
    again->setConfigPath(path);
    again->loadScripts();
    QCOMPARE(again->getOutputScript(0, 5), good);
    QCOMPARE(again->getAnalogScript(0), good);

    // A file that cannot be written is reported.
    eval->setConfigPath(m_folder->root() + QStringLiteral("/missing/folder/x.json"));
    eval->saveScripts();
    // The folder does not exist, so the save fails, and the failure is signalled with false.
    QVERIFY(results.last()[1].toString().startsWith(QStringLiteral("#ERROR# when save file: \"")));
    QCOMPARE(results.last()[0].toBool(), false);
}

void TstOndrelEval::exportWritesUniqueFilesAndCountsThem()
{
    const QString path = m_folder->root() + QStringLiteral("/Ondrel v2.00_EX.json");
    // The two input scripts share this aircraft and tag, so their export file names collide.
    const QString gear = QStringLiteral("parameters = { aircraft = 'Trainer', tag = 'Gear Lever' }\n");
    {
        JsonStore seed;
        seed.fileName = path;
        seed.setValue(QStringLiteral("device_event"), QStringLiteral("parameters = { aircraft = 'A/B', tag = 'x:y' }"));
        seed.setValue(QStringLiteral("ondrel_input_01_02"), gear + QStringLiteral("-- one"));
        seed.setValue(QStringLiteral("ondrel_input_03_08"), gear + QStringLiteral("-- two"));
        seed.setValue(QStringLiteral("ondrel_analog_255"), QStringLiteral("x = 1"));
        seed.setValue(QStringLiteral("ondrel_pca9685_07"), QStringLiteral("local v = getAnalog(1)"));
        seed.setValue(QStringLiteral("ondrel_stepper_02"), QString());
        QVERIFY(seed.save());
    }
    QTemporaryDir out;
    // count is added to, not reset: 5 plus four files gives 9.
    int count = 5;
    Eval exporter;
    QVERIFY(exporter.exportScripts(out.path(), path, &count));
    QCOMPARE(count, 9);
    // The names use the V1.00 caption even though the file says v2.00. An empty aircraft leaves
    // "Analog - .lua", and / and : are dropped from "A/B" and "x:y". The two colliding inputs
    // become one plain name and one with " (2)". The PCA9685 and empty stepper texts give no file.
    QCOMPARE(filesIn(out.path()), QStringList({"Ondrel V1.00 - Analog - .lua", "Ondrel V1.00 - Device Events - AB - xy.lua",
                                               "Ondrel V1.00 - Input - Trainer - Gear Lever (2).lua",
                                               "Ondrel V1.00 - Input - Trainer - Gear Lever.lua"}));
    QFile second(out.path() + QStringLiteral("/Ondrel V1.00 - Input - Trainer - Gear Lever (2).lua"));
    QVERIFY(second.open(QIODevice::ReadOnly));
    QVERIFY(second.readAll().endsWith("-- two"));

    // A second export never writes over the first.
    Eval again;
    QVERIFY(again.exportScripts(out.path(), path, &count));
    // Four more files make 13 in the count and 8 on disk. Each name that is already taken gets the
    // next free number, so the inputs reach (3) and (4).
    QCOMPARE(count, 13);
    QCOMPARE(filesIn(out.path()).size(), 8);
    QVERIFY(QFile::exists(out.path() + QStringLiteral("/Ondrel V1.00 - Input - Trainer - Gear Lever (4).lua")));

    // Files that cannot be written are not counted; a missing device file is refused.
    Eval third;
    // The folder does not exist, so nothing is written and count stays at 13, yet the call still
    // reports true.
    QVERIFY(third.exportScripts(out.path() + QStringLiteral("/none"), path, &count));
    QCOMPARE(count, 13);
    QVERIFY(!third.exportScripts(out.path(), m_folder->root() + QStringLiteral("/nope.json"), &count));

    // Through the framework, by the model text in the file name.
    Driver::registerModel();
    QDir().mkpath(m_folder->devicesDir());
    QVERIFY(QFile::copy(path, m_folder->devicesDir() + QStringLiteral("/Ondrel v2.00_EX.json")));
    QTemporaryDir all;
    // The copy in the devices folder is expected to give the same four scripts.
    QCOMPARE(DevEval::exportAllScriptsTo(all.path()), 4);
}

void TstOndrelEval::templatesAndPresetsLoad()
{
    const QString input = ControlScripts::scriptTemplate(KindInput);
    QVERIFY(input.startsWith(QStringLiteral("parameters = {\n  aircraft = \"change_me\",\n")));
    QVERIFY(input.contains(QStringLiteral("\n  delay = 100\n}\n\nlocal var = VarNode(\"insert.variable.here\")\n")));
    QVERIFY(input.endsWith(QStringLiteral("--end")));
    // The line counts fix the exact size of each template text.
    QCOMPARE(input.count(QLatin1Char('\n')), 47);
    QCOMPARE(ControlScripts::scriptTemplate(KindPca9685).count(QLatin1Char('\n')), 21);
    QCOMPARE(ControlScripts::eventTemplate().count(QLatin1Char('\n')), 26);
    QVERIFY(ControlScripts::eventTemplate().startsWith(QStringLiteral("\nlocal var")));
    // Keys are one-based and padded to two digits. Larger numbers take more: 99 becomes "100".
    QCOMPARE(ControlScripts::key(KindInput, 0, 7), QStringLiteral("ondrel_input_01_08"));
    QCOMPARE(ControlScripts::key(KindHallRotary, 99), QStringLiteral("ondrel_hall_rotary_100"));

    // Every template loads in its kind, and the encoder's names its type.
    auto eval = model({{4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}, {10, 1}, {11, 1}, {12, 1}});
    // Every kind loads its template into channel 0. Every kind but input is expected to have
    // exec[0] set.
    for (ControlKind kind : ControlScripts::Kinds) {
        eval->loadScript(kind, 0, 0, ControlScripts::scriptTemplate(kind));
        QVERIFY2(eval->channel(kind, 0, 0)->engine, ControlScripts::of(kind).caption);
        QVERIFY(eval->channel(kind, 0, 0)->exec[0] != 0 || kind == KindInput);
    }
    // The encoder template's init leaves the channel's type at 0.
    QCOMPARE(eval->encoders()[0]->type, quint8(0));

    // The factory presets: every script loads with its engine.
    const struct { const char *file; QList<QPair<int, int>> resources; int scripts; } presets[] = {
        {"Ondrel v1.00_01-05-90001.json", {{10, 1}}, 1},
        {"Ondrel v2.00_01-05-90002.json", {{5, 6}, {6, 4}, {7, 1}}, 60},
    };
    for (const auto &preset : presets) {
        const QString copy = m_folder->root() + QLatin1Char('/') + QLatin1String(preset.file);
        QFile::remove(copy);
        QVERIFY(QFile::copy(Driver::presetFolder() + QLatin1String(preset.file), copy));
        // QFile::copy keeps the source's permissions, so the copy is made owner-writable before
        // use.
        QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
        auto board = model(preset.resources);
        board->setConfigPath(copy);
        board->loadScripts();
        QVERIFY(board->hasEventEngine());
        int engines = 0;
        // For the second preset, 6 input banks (48), 4 encoders and 1 output bank (8) make 48 + 4
        // + 8 = 60 channels, and every one is expected to load an engine.
        for (Channel *c : board->inputs()) engines += c->engine ? 1 : 0;
        for (Channel *c : board->encoders()) engines += c->engine ? 1 : 0;
        for (Channel *c : board->outputs()) engines += c->engine ? 1 : 0;
        for (Channel *c : board->compasses()) engines += c->engine ? 1 : 0;
        QCOMPARE(engines, preset.scripts);
    }
}

// No GUI is needed: the tests use only signals, files and Lua engines.
QTEST_GUILESS_MAIN(TstOndrelEval)
#include "tst_ondreleval.moc"
