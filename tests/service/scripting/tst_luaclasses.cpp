/*
 * Tests the script classes that LuaEngine exposes to Lua, mostly through a table of cases and
 * partly through slots that check side effects. Each table row from classes_data is pasted into
 * the harness script, and classes loads it into a fresh engine, calls run and reads back a 1 or a
 * 0. When a case fails, the text the harness prints reaches the test through a spy on
 * signalScriptDebug. The other slots look at what happens outside the state: the config file, log
 * lines, recorded power actions, the sound threads and writes to a FakeVarServer. initTestCase has
 * to run first so that Config writes into the temporary directory.
 */
#include "LogCapture.h"
#include "catalog/FakeVarServer.h"
#include "catalog/VarNode.h"
#include "catalog/VarRecord.h"
#include "common/Config.h"
#include "platform/PowerActions.h"
#include "service/scripting/LuaEngine.h"

#include <QDataStream>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

namespace {

// Runs one case in a state of its own: SETUP, then EXPR compared with EXPECTED
// (integers must stay integers, NaN equals NaN), or, when ERROR is given, EXPR
// must raise an error containing it. A failure is printed through engine:print.
const char *const harness = R"lua(
local function same(v, e)
  if math.type(e) == 'integer' then return math.type(v) == 'integer' and v == e end
  if type(e) == 'number' and type(v) == 'number' then
    if e ~= e then return v ~= v end
    return v == e or math.abs(v - e) <= 1e-9 * math.max(1, math.abs(e))
  end
  return v == e
end
function run()
  local ok, v = pcall(function()
%1
    return %2
  end)
  local wantError = %4
  if wantError then
    if ok then engine:print('no error, got ' .. tostring(v)) return 0 end
    if not string.find(tostring(v), wantError, 1, true) then engine:print('wrong error: ' .. tostring(v)) return 0 end
    return 1
  end
  if not ok then engine:print('error: ' .. tostring(v)) return 0 end
  local e = %3
  if not same(v, e) then engine:print('got ' .. tostring(v) .. ' (' .. (math.type(v) or type(v)) .. ')') return 0 end
  return 1
end
)lua";

// Loading can fail without throwing, so callers check isLoaded() on the returned engine.
std::unique_ptr<LuaEngine> loaded(const QString &script)
{
    auto engine = std::make_unique<LuaEngine>();
    engine->setScript(script);
    engine->load();
    return engine;
}

// Calls a script function without arguments and results.
bool call(LuaEngine &engine, const char *name)
{
    // endCall runs even when callFunction fails, so the engine's call state is closed on both
    // paths, and the result of the call is what gets returned.
    engine.pushFunction(engine.getFunctionRef(name));
    const bool ok = engine.callFunction(0, 0);
    engine.endCall();
    return ok;
}

// A short 8 kHz mono 16-bit PCM sound.
void writeWav(const QString &path)
{
    // QVERIFY returns from this void function on failure, so no bytes are written if the open
    // fails.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    // 1600 samples of 2 bytes each make 3200 bytes, which is 0.2 s at 8000 Hz.
    const quint32 dataBytes = 1600 * 2;
    out.writeRawData("RIFF", 4);
    // The RIFF size counts everything after this field: 4 bytes of "WAVE", 24 for the fmt chunk
    // and 8 for the data header make 36, plus the samples.
    out << quint32(36 + dataBytes);
    out.writeRawData("WAVEfmt ", 8);
    // The fmt chunk holds size 16, PCM 1, one channel, 8000 Hz, a byte rate of 8000·2 = 16000, a
    // block of 2 bytes and 16 bits.
    out << quint32(16) << quint16(1) << quint16(1) << quint32(8000) << quint32(16000) << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << dataBytes;
    // The samples alternate 20 high and 20 low, a square wave with a 40-sample period, which is
    // 200 Hz at 8000 Hz.
    for (int i = 0; i < 1600; ++i)
        out << qint16((i % 40) < 20 ? 8000 : -8000);
}

} // namespace

class TestLuaClasses : public QObject
{
    Q_OBJECT

private:
    // Holds the config file and the test sound, and removes both when the test object is
    // destroyed.
    QTemporaryDir m_dir;

    // An empty error column tells classes to pass Lua nil as wantError, so the result is compared
    // with expected.
    void row(const char *name, const char *setup, const char *expr, const char *expected)
    {
        QTest::newRow(name) << QString::fromUtf8(setup) << QString::fromUtf8(expr) << QString::fromUtf8(expected)
                            << QString();
    }
    // expected is left as "nil" because the harness never compares it when an error is wanted.
    void fails(const char *name, const char *setup, const char *expr, const char *error)
    {
        QTest::newRow(name) << QString::fromUtf8(setup) << QString::fromUtf8(expr) << QString("nil")
                            << QString::fromUtf8(error);
    }

private slots:
    void initTestCase()
    {
        // Points Config at the temporary directory before any slot creates Config objects, so set
        // calls and written defaults stay out of a real file.
        Config::instance()->fileName = m_dir.filePath("VeService.ini");
    }

    void classes_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("expr");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("error");

        // LuaEngine: bit operations never raise; v and n count only as Lua integers.
        row("setbit 3", "", "engine:setbit(0, 3)", "8");
        // Bit numbers wrap modulo 64: 67 & 63 = 3, and bit 3 of 8 is set.
        row("isbit 67 is bit 3", "", "engine:isbit(8, 67)", "1");
        // Clearing bit 63 of -1, which has all bits set, leaves 0x7FFF…FFFF.
        row("clearbit 63 of -1", "", "engine:clearbit(-1, 63)", "math.maxinteger");
        // A float value counts as 0, and setting bit 1 of 0 gives 2, which also equals the input.
        row("setbit float value", "", "engine:setbit(2.0, 1)", "2");
        row("setbit 63", "", "engine:setbit(0, 63)", "math.mininteger");
        // -1 & 63 = 63 and 64 & 63 = 0, the same wrapping seen from both sides.
        row("bit -1 is bit 63", "", "engine:setbit(0, -1)", "math.mininteger");
        row("bit 64 is bit 0", "", "engine:setbit(0, 64)", "1");
        row("togglebit 63", "", "engine:togglebit(math.mininteger, 63)", "0");
        row("togglebit 0", "", "engine:togglebit(5, 0)", "4");
        row("isbit 63 of min", "", "engine:isbit(math.mininteger, 63)", "1");
        row("isbit clear", "", "engine:isbit(4, 0)", "0");
        // A missing n counts as 0, and bit 0 of 5 is set.
        row("isbit no n", "", "engine:isbit(5)", "1");
        row("text value counts as 0", "", "engine:clearbit('7', 0)", "0");
        // The float 3.0 counts as bit 0, so the result is 1, not 8.
        row("float bit counts as 0", "", "engine:setbit(0, 3.0)", "1");
        // self is not checked, so this is setbit(1, 1) = 3.
        row("no self needed", "", "engine.setbit(nil, 1, 1)", "3");
        row("no arguments", "", "engine.isbit()", "0");
        row("engine is userdata", "", "type(engine)", "'userdata'");
        // LuaEngine(x) gives the engine back only for the real engine userdata; the forged file
        // below shows that the metatable alone does not make an object pass.
        row("LuaEngine of engine", "", "LuaEngine(engine):setbit(0, 2)", "4");
        row("LuaEngine of file", "", "LuaEngine(io.stdout)", "nil");
        row("LuaEngine of number", "", "LuaEngine(42)", "nil");
        row("LuaEngine of nothing", "", "LuaEngine()", "nil");
        row("LuaEngine of forged file", "local f = io.tmpfile(); debug.setmetatable(f, getmetatable(engine))",
            "LuaEngine(f)", "nil");
        fails("forged file as self", "local f = io.tmpfile(); debug.setmetatable(f, getmetatable(engine))",
              "f:print('x')", "LuaEngine expected");
        fails("print on other object", "", "engine.print(Logger())", "LuaEngine expected");
        row("print returns nothing", "", "engine:print(1)", "nil");

        // Config
        row("getInt default", "", "Config():getInt('Script.Int', 7)", "7");
        row("setInt then getInt", "Config():setInt('Script.Set', 12)", "Config():getInt('Script.Set', 0)", "12");
        // (1 << 32) + 5 keeps its low 32 bits, which is 5.
        row("int cut to 32 bits", "", "Config():getInt('Script.Cut', (1 << 32) + 5)", "5");
        row("int from integral float", "", "Config():getInt('Script.Float', 3.0)", "3");
        // This is Lua's own message for a float that is not whole, so a fraction is rejected
        // rather than truncated.
        fails("int from fraction", "", "Config():getInt('Script.X', 3.5)", "number has no integer representation");
        fails("int with text default", "", "Config():getInt('Script.X', 'text')", "bad argument #2 to 'getInt'");
        fails("missing key", "", "Config():getInt(nil, 1)", "bad argument #1 to 'getInt'");
        // The method checks its self argument, so calling it with another class's object raises.
        fails("Config on Logger", "", "Config().getInt(Logger(), 'k', 1)", "Config expected");
        row("getDouble default", "", "Config():getDouble('Script.Double', 1.5)", "1.5");
        row("setDouble then getDouble", "Config():setDouble('Script.D2', 2.25)", "Config():getDouble('Script.D2', 0)",
            "2.25");
        row("getString UTF-8", "", "Config():getString('Script.Text', 'h\u00e9llo')", "'h\u00e9llo'");
        // The stored text is not used as a format string, so '%s' comes back literally.
        row("setString percent", "Config():setString('Script.P', 'a%sb')", "Config():getString('Script.P', '')",
            "'a%sb'");
        fails("getString number default", "", "Config():getString('Script.Y', {})", "bad argument #2 to 'getString'");

        // Logger
        row("append returns nothing", "", "Logger():appendDebug('x')", "nil");
        fails("append without text", "", "Logger():appendInfo()", "bad argument #1 to 'appendInfo'");

        // MathAxis
        row("axis empty", "local a = MathAxis()", "a:calc(5)", "0.0");
        // With the points (0,0) and (1023,1), the midpoint 511.5 maps linearly to 0.5.
        row("axis calc", "local a = MathAxis(); a:append(0, 0); a:append(1023, 1)", "a:calc(511.5)", "0.5");
        // The inverter flips the output, so the low end gives 1.0 and the high end gives 0.0.
        row("axis inverted 0", "local a = MathAxis(); a:append(0, 0); a:append(1023, 1); a:setInverter(1)",
            "a:calc(0)", "1.0");
        row("axis inverted max", "local a = MathAxis(); a:append(0, 0); a:append(1023, 1); a:setInverter(1)",
            "a:calc(1023)", "0.0");
        // trunc gives 1.0 at 1000 instead of the interpolated value of about 0.978.
        row("axis inverter off", "local a = MathAxis(); a:append(0, 0); a:append(1023, 1); a:setInverter(0)",
            "a:trunc(1000)", "1.0");
        // After clean the axis behaves like an empty one and gives 0.0.
        row("axis clean", "local a = MathAxis(); a:append(0, 5); a:append(9, 9); a:clean()", "a:calc(3)", "0.0");
        // Numeric text is taken as a number, so the single point is (100,50), and the case expects
        // 25.0 at 50.
        row("axis numeric text", "local a = MathAxis(); a:append('100', 50)", "a:calc(50)", "25.0");
        fails("axis text", "local a = MathAxis()", "a:append('x', 2)", "bad argument #1 to 'append'");
        fails("axis inverter missing", "local a = MathAxis()", "a:setInverter()", "bad argument #1 to 'setInverter'");
        // A second direct __gc does not raise, but any later method call does.
        fails("axis after collect", "local a = MathAxis(); a:__gc(); a:__gc()", "a:calc(1)", "object already collected");
        fails("axis on other class", "", "MathAxis().calc(MathSmooth(), 1)", "MathAxis expected");

        // MathProportional
        row("proportional 50", "local p = MathProportional(); p:append(0, 0); p:append(100, 50); p:append(200, 200)",
            "p:calc(50)", "25.0");
        // The second segment rises 150 over 100, so 50 + 1.5·50 = 125.
        row("proportional 150", "local p = MathProportional(); p:append(0, 0); p:append(100, 50); p:append(200, 200)",
            "p:calc(150)", "125.0");
        // trunc snaps to a point's output: 149 gives the value of 100, and 150, the midpoint,
        // already gives the value of 200.
        row("proportional trunc 149",
            "local p = MathProportional(); p:append(0, 0); p:append(100, 50); p:append(200, 200)", "p:trunc(149)",
            "50.0");
        row("proportional trunc 150",
            "local p = MathProportional(); p:append(0, 0); p:append(100, 50); p:append(200, 200)", "p:trunc(150)",
            "200.0");
        // A NaN input gives 0.0 instead of NaN.
        row("proportional nan", "local p = MathProportional(); p:append(0, 0); p:append(100, 50)", "p:calc(0/0)", "0.0");
        row("proportional one point at 0", "local p = MathProportional(); p:append(0, 7)", "p:calc(0)", "7.0");

        // MathEncoder: steps are 32-bit whole numbers, the result a number.
        row("encoder plain", "local e = MathEncoder()", "e:calc(3)", "3.0");
        row("encoder inverted", "local e = MathEncoder(); e:setInverter(1)", "e:calc(3)", "-3.0");
        // The step keeps only its low 32 bits, so (1 << 32) + 2 counts as 2.
        row("encoder cut", "local e = MathEncoder()", "e:calc((1 << 32) + 2)", "2.0");
        // With a long delay and speed 2 the step is scaled up, while the delay alone leaves it at
        // 1.0.
        row("encoder accelerated", "local e = MathEncoder(); e:setRevDelay(1e9); e:setRevSpeed(2)", "e:calc(1) > 1",
            "true");
        row("encoder delay only", "local e = MathEncoder(); e:setRevDelay(1e9)", "e:calc(1)", "1.0");
        fails("encoder fraction", "local e = MathEncoder()", "e:calc(1.5)", "number has no integer representation");

        // MathEnvelope
        row("envelope default", "local v = MathEnvelope()", "v:range(5)", "0.0");
        row("envelope below", "local v = MathEnvelope(); v:setMin(10); v:setMax(20)", "v:range(5)", "10.0");
        row("envelope above", "local v = MathEnvelope(); v:setMin(10); v:setMax(20)", "v:range(25)", "20.0");
        // Angles are wrapped into [0, 360): -30 becomes 330 and 720 becomes 0.
        row("angle -30", "local v = MathEnvelope()", "v:degree_angle(-30)", "330.0");
        row("angle 720", "local v = MathEnvelope()", "v:degree_angle(720)", "0.0");
        row("angle huge", "local v = MathEnvelope()", "v:degree_angle(1e300) < 360", "true");
        // The harness's same treats NaN as equal to NaN, so this checks that NaN passes through;
        // infinity passes through too.
        row("angle nan", "local v = MathEnvelope()", "v:degree_angle(0/0)", "0/0");
        row("angle inf", "local v = MathEnvelope()", "v:degree_angle(math.huge)", "math.huge");

        // MathExponentialFilter and MathWeightedAverage (single precision)
        row("filter", "local f = MathExponentialFilter(0.5); f:update(10)", "f:update(20)", "15.0");
        // Circular filtering takes the short way across 0, so 350 and 10 average to 0, not 180.
        row("filter circular", "local f = MathExponentialFilter(0.5); f:updateCircular(350)", "f:updateCircular(10)",
            "0.0");
        row("filter alpha", "local f = MathExponentialFilter(0); f:setAlpha(1); f:update(10)", "f:update(20)", "20.0");
        // The state is single precision, so 1e300 saturates at the largest float.
        row("filter huge clamps", "local f = MathExponentialFilter(0.5)", "f:update(1e300)", "3.4028234663852886e38");
        // A NaN update is ignored and the last value stays.
        row("filter nan dropped", "local f = MathExponentialFilter(0.5); f:update(4)", "f:update(0/0)", "4.0");
        fails("filter without alpha", "", "MathExponentialFilter()", "bad argument #1 to 'MathExponentialFilter'");
        // 8 + 0.25·(16 − 8) = 10.
        row("average", "local w = MathWeightedAverage(0.25); w:update(8)", "w:update(16)", "10.0");
        row("average weight", "local w = MathWeightedAverage(0.25); w:setWeight(1); w:update(8)", "w:update(3)", "3.0");

        // MathFunctions
        row("isEqual near", "", "MathFunctions():isEqual(100000, 100000.5)", "true");
        row("isEqual zero", "", "MathFunctions():isEqual(0, 0.000001)", "false");
        fails("isEqual one argument", "", "MathFunctions():isEqual(1)", "bad argument #2 to 'isEqual'");

        // MathPID
        row("pid", "local c = MathPID(); c:define(1, 10, -10, 1, 0, 0)", "c:calculate(5, 0)", "5.0");
        row("pid limited", "local c = MathPID(); c:define(1, 10, -10, 1, 0, 0)", "c:calculate(50, 0)", "10.0");
        row("pid undefined", "local c = MathPID()", "c:calculate(5, 0)", "0.0");
        fails("pid five settings", "local c = MathPID()", "c:define(1, 2, 3, 4, 5)", "bad argument #6 to 'define'");

        // MathSmooth
        row("smooth first", "local s = MathSmooth(); s:setSpeed(1); s:setStep(1)", "s:exec(100)", "10.0");
        row("smooth second", "local s = MathSmooth(); s:setSpeed(1); s:setStep(1); s:exec(100)", "s:exec(100)",
            "19.486832980505138");

        // ElapsedTimer
        row("timer not started", "local t = ElapsedTimer()", "t:miliseconds()", "0");
        // seconds is the whole-second part of the milliseconds, found by integer division.
        row("timer seconds", "local t = ElapsedTimer(); t:start(); for i = 1, 100000 do end",
            "t:seconds() == t:miliseconds() // 1000 and t:nanoseconds() > 0", "true");
        row("timer integer", "local t = ElapsedTimer(); t:restart()", "math.type(t:nanoseconds())", "'integer'");

        // OsTools and SoundWav argument checks (their effects have tests of their own)
        fails("os tools text delay", "", "OsTools():system_reboot('x')", "bad argument #1 to 'system_reboot'");
        fails("sound without loop", "", "SoundWav('missing.wav')", "bad argument #2 to 'SoundWav'");
        // The loop argument is checked before the path, so a nil path still reports #2 when the
        // loop is bad.
        fails("sound loop checked first", "", "SoundWav(nil, 'x')", "bad argument #2 to 'SoundWav'");
        fails("sound without path", "", "SoundWav(nil, 1)", "bad argument #1 to 'SoundWav'");
        // With a file that does not exist, repeated play and stop calls raise no error.
        row("sound missing file", "local s = SoundWav('missing.wav', 0); s:play(); s:play(); s:stop(); s:play()",
            "s:stop()", "nil");

        // VarNode
        row("VarNode of nothing", "", "VarNode()", "nil");
        row("VarNode of table", "", "VarNode({})", "nil");
        row("VarNode of number", "", "VarNode(42) ~= nil", "true");
        // An unknown prefix gives a handle whose reads return defaults and whose writes are
        // ignored.
        row("unknown prefix value", "", "VarNode('bogus:x'):getValue()", "0.0");
        row("unknown prefix text", "", "VarNode('bogus:x'):getString()", "''");
        row("unknown prefix set", "local v = VarNode('bogus:x'); v:setValue(5); v:appendValue(1); v:setString('s')",
            "v:getValue()", "0.0");
        // Calling VarNode() once makes nil indexable in that state, and a method on nil then gives
        // 0.0 for a value and nil for text and setters.
        row("nil handle value", "VarNode()", "(nil):getValue()", "0.0");
        row("nil handle text", "VarNode(); local x", "x:getString()", "nil");
        row("nil handle set", "VarNode(); local x", "x:setValue(3)", "nil");
        row("nil indexed", "VarNode()", "(nil).anything", "nil");
        // Each row runs in a fresh state, so without VarNode() indexing nil still raises.
        fails("nil before VarNode()", "", "(nil):getValue()", "attempt to index a nil value");
        fails("getValue on other object", "", "VarNode('x:y').getValue(Logger())", "VarNode expected");
        // A value that does not convert makes setValue return before self is checked, and a valid
        // value then exposes the wrong self.
        row("setValue bad value skips self", "", "VarNode('x:y').setValue(Logger(), 'x')", "nil");
        fails("setValue on other object", "", "VarNode('x:y').setValue(Logger(), 1)", "VarNode expected");
        row("setString table skips self", "", "VarNode('x:y').setString(Logger(), {})", "nil");
        fails("setString on other object", "", "VarNode('x:y').setString(Logger(), 5)", "VarNode expected");
    }

    void classes()
    {
        QFETCH(QString, setup);
        QFETCH(QString, expr);
        QFETCH(QString, expected);
        QFETCH(QString, error);
        // Long brackets carry the error text into the script without escaping quotes or brackets.
        const QString wantError = error.isEmpty() ? QStringLiteral("nil") : QStringLiteral("[==[%1]==]").arg(error);
        // Fills %1 to %4 of the harness with setup, expression, expected value and wanted error.
        auto engine = loaded(QString::fromUtf8(harness).arg(setup, expr, expected, wantError));
        QVERIFY2(engine->isLoaded(), qPrintable(engine->getError()));
        // The spy is attached before run, because the harness reports failure only through
        // engine:print.
        QSignalSpy debug(engine.get(), &LuaEngine::signalScriptDebug);
        engine->pushFunction(engine->getFunctionRef("run"));
        // run leaves one result, the pass flag, which getInteger reads.
        QVERIFY2(engine->callFunction(0, 1), qPrintable(engine->getError()));
        const qint64 passed = engine->getInteger();
        QVERIFY(engine->endCall());
        // The first printed line, argument 1 of the signal, explains the failure.
        QVERIFY2(passed == 1, debug.isEmpty() ? "no result" : qPrintable(debug.first().at(1).toString()));
    }

    void configWritesDefaults()
    {
        // Reading a key that is missing stores its default, which the file check below relies on.
        auto engine = loaded("function f() Config():getInt('Script.Written', 41) end");
        QVERIFY(call(*engine, "f"));
        QFile file(Config::instance()->fileName);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("Script.Written=41"));
    }

    // Every Logger method writes a fatal line, so it shows at level 1, and the
    // text is no format.
    void loggerWritesFatal()
    {
        LogCapture log;
        // Fatal is the only level that still lets these lines through.
        Logger::instance()->level = Logger::Fatal;
        auto engine = loaded("function f() local l = Logger()\n"
                             "  l:appendFatal('1 %s %d') l:appendError('2') l:appendWarning('3') l:appendInfo('4')\n"
                             "  l:appendDebug('5') l:appendTrace('6') l:appendAll('7') end");
        QVERIFY(call(*engine, "f"));
        QCOMPARE(log.lines(), (QStringList{"[FATAL] 1 %s %d", "[FATAL] 2", "[FATAL] 3", "[FATAL] 4", "[FATAL] 5",
                                           "[FATAL] 6", "[FATAL] 7"}));
        // Off suppresses even fatal lines, so running f again adds nothing to the seven lines.
        Logger::instance()->level = Logger::Off;
        QVERIFY(call(*engine, "f"));
        QCOMPARE(log.lines().size(), 7);
        // Resets the shared logger level so the following slots are not affected.
        Logger::instance()->level = Logger::All;
    }

    // Power actions reach the recording stand-in through the main thread's event
    // loop, also from a script on a thread without one; collecting the object
    // first cancels its action.
    void osToolsActions()
    {
        // Clears recordings left by earlier runs so the counts below start at zero.
        PowerActions::clearRecorded();
        auto engine = loaded("function now() keep = OsTools() keep:system_reboot(0) end\n"
                             "function later() OsTools():system_poweroff(100) collectgarbage() collectgarbage() end\n"
                             "function pending() pendingTools = OsTools() pendingTools:system_shutdown(100) end\n"
                             "function drop() pendingTools = nil collectgarbage() collectgarbage() end");
        // later's object is unreferenced and collected at once; pending's is kept in a global
        // until drop releases it.
        QVERIFY(call(*engine, "later"));
        QVERIFY(call(*engine, "pending"));
        QVERIFY(call(*engine, "drop"));
        // Gives both delayed actions time to fire had they not been cancelled.
        QTest::qWait(250);
        QVERIFY(PowerActions::recorded().isEmpty());

        // From a thread without an event loop.
        QThread *worker = QThread::create([&engine] { QVERIFY(call(*engine, "now")); });
        // Moving the engine gives it the worker's thread affinity while the script runs there.
        engine->moveToThread(worker);
        worker->start();
        QVERIFY(worker->wait(5000));
        delete worker;
        // QTRY_COMPARE processes events while polling, which lets the main thread deliver the
        // queued action.
        QTRY_COMPARE(PowerActions::recorded().size(), 1);
        QCOMPARE(PowerActions::recorded().first().kind, quint16(PowerActions::Reboot));
        engine.reset(); // closing the state deletes the last object on the main thread
        // Runs the queued deferred deletions now, so the object kept by the script is destroyed
        // before the slot ends.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Collecting a looping sound ends its playback thread; closing the state
    // collects whatever the script still holds.
    void soundEndsWithItsObject()
    {
        const QString wav = m_dir.filePath("loop.wav");
        writeWav(wav);
        // Both sounds loop; s is released by drop, while kept stays referenced until the state is
        // closed.
        auto engine = loaded(QStringLiteral("function play() s = SoundWav('%1', 1) s:play() kept = SoundWav('%1', 1) kept:play() end\n"
                                            "function drop() s = nil collectgarbage() collectgarbage() end")
                                 .arg(wav));
        QVERIFY(call(*engine, "play"));
        // Lets both playback threads start before the timing begins.
        QTest::qWait(100);
        QElapsedTimer timer;
        timer.start();
        QVERIFY(call(*engine, "drop"));
        engine.reset();
        // A looping sound whose thread did not end would make the reset take longer than this
        // bound.
        QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
    }

    // A handle set from a script reaches the variable client's record.
    void varNodeReachesTheClient()
    {
        VarClient *client = VarClient::instance();
        FakeVarServer server;
        // The int8 is one byte and the text field is eight, with both readable and writable.
        server.define(3, "lua.int8", VarType::Int8, 1, VarAccess::ReadWrite);
        server.define(3, "lua.text", VarType::String, 8, VarAccess::ReadWrite);
        VarNode *number = client->getVarNode("var:lua.int8", false);
        VarNode *text = client->getVarNode("var:lua.text", false);
        // A turn lets the client learn the definitions before the script creates its handles.
        QVERIFY(server.turn(*client));

        // The handle text is trimmed, so the padded name reaches lua.text.
        auto engine = loaded("local n = VarNode('var:lua.int8', 0x100 + 1)\n"
                             "local s = VarNode('  var:lua.text  ')\n"
                             "function set() n:setValue(300.7) s:setString(12) end\n"
                             "function add() n:appendValue(-1.5) n:appendValue(0/0) end\n"
                             "function get() return n:getValue(), s:getString() end");
        QVERIFY(engine->isLoaded());
        QVERIFY(call(*engine, "set"));
        // Clearing drops earlier traffic, so the next turn shows only the two writes made by set.
        server.writes.clear();
        QVERIFY(server.turn(*client));
        QCOMPARE(server.writes.size(), 2);
        // 300.7 truncates to 300, and 300 − 256 = 44 is the byte sent.
        QCOMPARE(server.writes[0], QByteArray(1, char(44))); // 300 truncated, low byte
        // The number 12 is written as the text "12" followed by a zero byte.
        QCOMPARE(server.writes[1].left(3), QByteArray("12\0", 3));

        // Changes the server's value only; the client sees it after a turn.
        server.var(3, "lua.int8").value = QByteArray(1, char(-5));
        engine->pushFunction(engine->getFunctionRef("get"));
        QVERIFY(engine->callFunction(0, 2));
        // Results are read in return order: n's value first, then s's text.
        QCOMPARE(engine->getNumber(), 0.0); // not read yet: marks it wanted
        QCOMPARE(engine->getInteger(), 0);  // '' does not convert
        QVERIFY(engine->endCall());
        // This turn delivers the requested value and the text back to the client.
        QVERIFY(server.turn(*client));
        engine->pushFunction(engine->getFunctionRef("get"));
        QVERIFY(engine->callFunction(0, 2));
        QCOMPARE(engine->getNumber(), -5.0);
        QCOMPARE(engine->getInteger(), 12); // the text read back, "12"
        QVERIFY(engine->endCall());
        // The low byte of the second argument subscribes (0x101 -> 1).
        QVERIFY(number->record()->subscribe);
        // The text handle had no second argument, so it is not subscribed.
        QVERIFY(!text->record()->subscribe);
    }
};

// Creates a QCoreApplication so that qWait, QTRY_COMPARE and posted events have an event loop to
// run.
QTEST_GUILESS_MAIN(TestLuaClasses)
#include "tst_luaclasses.moc"
