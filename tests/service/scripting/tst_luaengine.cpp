/*
 * Exercises LuaEngine through its public cycle: setScript, then load, then either read the
 * script's parameters table or call script functions by reference. A call is pushFunction, pushing
 * the arguments, callFunction, reading the results in order, then endCall. Data-driven rows check
 * how the parameters fields are converted and clipped, how displayName is built, and which error
 * code and text each failing load or call leaves behind. LogCapture collects log lines so the
 * tests can count reported errors. Other tests cover reloading, closing, globals registered by the
 * owner and the debug text scripts send through signalScriptDebug.
 */
#include "LogCapture.h"
#include "service/scripting/LuaEngine.h"

#include <QSignalSpy>
#include <QTest>

#include <lua.hpp>

#include <memory>

namespace {

// Sets the script and loads it but ignores load's result, so each test checks isLoaded or the
// error itself; the caller owns the returned engine.
std::unique_ptr<LuaEngine> loaded(const QString &script)
{
    auto engine = std::make_unique<LuaEngine>();
    engine->setScript(script);
    engine->load();
    return engine;
}

// C function registered as the global "twice": luaL_checkinteger raises a Lua error when argument
// 1 has no integer value, otherwise one result is pushed, so 21 gives 42.
int nativeTwice(lua_State *L)
{
    lua_pushinteger(L, 2 * luaL_checkinteger(L, 1));
    return 1;
}

} // namespace

class TestLuaEngine : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives a script and the ScriptParameters it must yield: present tells whether a
    // table named parameters was found, and fields that are missing or of the wrong type keep
    // their defaults of empty text, false and 0.
    void parameters_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<QString>("aircraft");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("delay");

        QTest::newRow("no table") << "x = 1" << false << "" << "" << "" << false << 0;
        QTest::newRow("not a table") << "parameters = 5" << false << "" << "" << "" << false << 0;
        QTest::newRow("all fields")
            << "parameters = { uuid = '{abc}', aircraft = 'C172', tag = 'Lights', enabled = true, delay = 500 }"
            << true << "{abc}" << "C172" << "Lights" << true << 500;
        QTest::newRow("empty table") << "parameters = {}" << true << "" << "" << "" << false << 0;
        // Delay rules as the rows show them: an integral float is taken (250.0 gives 250), while
        // fractional, text, NaN and infinite values read as 0; 1 << 40 clamps to 2147483647, and
        // negatives pass through unchanged.
        QTest::newRow("delay float integral") << "parameters = { delay = 250.0 }" << true << "" << "" << "" << false << 250;
        QTest::newRow("delay fractional") << "parameters = { delay = 2.5 }" << true << "" << "" << "" << false << 0;
        QTest::newRow("delay text") << "parameters = { delay = '500' }" << true << "" << "" << "" << false << 0;
        QTest::newRow("delay nan") << "parameters = { delay = 0/0 }" << true << "" << "" << "" << false << 0;
        QTest::newRow("delay inf") << "parameters = { delay = math.huge }" << true << "" << "" << "" << false << 0;
        QTest::newRow("delay beyond int32") << "parameters = { delay = 1 << 40 }" << true << "" << "" << "" << false
                                            << 2147483647;
        QTest::newRow("delay negative") << "parameters = { delay = -3 }" << true << "" << "" << "" << false << -3;
        // A number tag reads as empty even though Lua could turn it into a string, so only real
        // strings are taken; the aircraft next to it is still read.
        QTest::newRow("tag number") << "parameters = { tag = 42, aircraft = 'A' }" << true << "" << "A" << "" << false << 0;
        // enabled must be a real boolean; 1 does not count as true here.
        QTest::newRow("enabled number") << "parameters = { enabled = 1 }" << true << "" << "" << "" << false << 0;
        QTest::newRow("enabled false") << "parameters = { enabled = false }" << true << "" << "" << "" << false << 0;
        // Overlong text is cut: uuid to 39, aircraft to 63 and tag to 127 characters, whatever the
        // length in the script.
        QTest::newRow("uuid 45 chars") << "parameters = { uuid = string.rep('u', 45) }" << true << QString(39, 'u') << ""
                                       << "" << false << 0;
        QTest::newRow("aircraft 70 chars") << "parameters = { aircraft = string.rep('a', 70) }" << true << ""
                                           << QString(63, 'a') << "" << false << 0;
        QTest::newRow("tag 200 chars") << "parameters = { tag = string.rep('t', 200) }" << true << "" << ""
                                       << QString(127, 't') << false << 0;
        // Fields are read with normal lookups, so an __index function can supply tag; when every
        // lookup raises, the fields keep their defaults and the load still succeeds.
        QTest::newRow("through __index")
            << "parameters = setmetatable({}, { __index = function(t, k) if k == 'tag' then return 'meta' end end })"
            << true << "" << "" << "meta" << false << 0;
        QTest::newRow("raising lookups") << "parameters = setmetatable({}, { __index = function() error('no') end })"
                                         << true << "" << "" << "" << false << 0;
        // A strict _G whose __index raises on any undefined name still loads; the failed lookup of
        // parameters counts as no table, not as an error.
        QTest::newRow("strict globals") << "setmetatable(_G, { __index = function(t, k) error('undefined ' .. k) end })"
                                        << false << "" << "" << "" << false << 0;
    }

    void parameters()
    {
        QFETCH(QString, script);
        QFETCH(bool, present);
        QFETCH(QString, uuid);
        QFETCH(QString, aircraft);
        QFETCH(QString, tag);
        QFETCH(bool, enabled);
        QFETCH(int, delay);
        auto engine = loaded(script);
        QVERIFY2(engine->isLoaded(), qPrintable(engine->getError()));
        const ScriptParameters p = engine->getParameters();
        QCOMPARE(p.present, present);
        QCOMPARE(QString::fromUtf8(p.uuid), uuid);
        QCOMPARE(QString::fromUtf8(p.aircraft), aircraft);
        QCOMPARE(QString::fromUtf8(p.tag), tag);
        QCOMPARE(p.enabled, enabled);
        QCOMPARE(p.delay, delay);
        // Reading parameters never sets an error text, even in the rows where lookups raise.
        QCOMPARE(engine->getError(), QString());
    }

    // The rows show how a display name is built, as "aircraft - tag": letters, digits, spaces and
    // hyphens stay, while parentheses, '#', '/', '_', '.', ':' and non-ASCII letters are dropped.
    // For example, "Cessna (172)" becomes "Cessna 172", and an empty aircraft or tag gives an
    // empty name.
    void displayName_data()
    {
        QTest::addColumn<QString>("aircraft");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "C172" << "Lights" << "C172 - Lights";
        QTest::newRow("filtered") << "Cessna (172)" << "Panel #2" << "Cessna 172 - Panel 2";
        QTest::newRow("non-ascii and punctuation") << "A\u00e9r/o_x" << "t.a:g-1" << "Arox - tag-1";
        QTest::newRow("empty tag") << "C172" << "" << "";
        QTest::newRow("empty aircraft") << "" << "Lights" << "";
    }

    void displayName()
    {
        QFETCH(QString, aircraft);
        QFETCH(QString, tag);
        QFETCH(QString, expected);
        // The values are placed inside double-quoted Lua strings, so rows must not contain '"' or
        // backslashes.
        auto engine = loaded(QStringLiteral("parameters = { aircraft = \"%1\", tag = \"%2\" }").arg(aircraft, tag));
        QVERIFY(engine->isLoaded());
        QCOMPARE(engine->displayName, expected);
    }

    // Each failing load: its code, the start of its text, what follows, whether it is logged.
    void loadErrors_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("logged");
        // An empty script fails with code 2 and logs nothing; every other failing load uses code
        // 3, logs one line, and adds Lua's message after the prefix.
        QTest::newRow("empty") << "" << 2 << "Error script is empty.\n" << false;
        QTest::newRow("syntax") << "x = = 1" << 3
                                << "Error script is invalid.\n[string \"x = = 1\"]:1: unexpected symbol near '='" << true;
        QTest::newRow("runtime in main chunk") << "local t = nil\nt.x = 1" << 3
                                               << "Error script is invalid.\n[string \"local t = nil...\"]:2:" << true;
        // With level 0, error adds no position, so the message is just the number as text; for a
        // table message only the prefix is checked.
        QTest::newRow("error with number") << "error(42, 0)" << 3 << "Error script is invalid.\n42" << true;
        QTest::newRow("error with table") << "error({})" << 3 << "Error script is invalid.\n" << true;
        QTest::newRow("bad argument in main chunk") << "Config():getInt('k', 'text')" << 3
                                                    << "Error script is invalid.\n[string \"Config():getInt('k', 'text')\"]:1: bad argument #2 to 'getInt'"
                                                    << true;
        // A chunk starting like precompiled Lua is refused with Lua's binary-chunk message instead
        // of being run.
        QTest::newRow("precompiled chunk") << QString::fromLatin1("\x1bLua") << 3
                                           << "Error script is invalid.\nattempt to load a binary chunk" << true;
    }

    void loadErrors()
    {
        QFETCH(QString, script);
        QFETCH(int, code);
        QFETCH(QString, text);
        QFETCH(bool, logged);
        // The capture must exist before loading so that it sees the setError line.
        LogCapture log;
        auto engine = loaded(script);
        QVERIFY(!engine->isLoaded());
        QCOMPARE(engine->getErrorCode(), code);
        QVERIFY2(engine->getError().startsWith(text), qPrintable(engine->getError()));
        QCOMPARE(engine->getParameters().present, false);
        const QStringList lines = log.lines();
        if (logged) {
            QCOMPARE(lines.size(), 1);
            // The logged line is the fixed prefix followed by the full error text, exactly once
            // per failed load.
            QCOMPARE(lines.first(), QStringLiteral("[ERROR] LuaEngine::setError ") + engine->getError());
        } else {
            QVERIFY(lines.isEmpty());
        }
        // A failed load leaves no state: nothing can be called.
        QCOMPARE(engine->getFunctionRef("print"), 0);
        // With no Lua state, pushFunction must do nothing harmful, and the call that follows
        // fails.
        engine->pushFunction(1);
        QVERIFY(!engine->callFunction(0, 0));
    }

    // getFunctionRef returns a positive reference only for a global that is a function; a number
    // global and an undefined name both give 0.
    void callByReference()
    {
        auto engine = loaded("function add(a, b) return a + b, a * b end\n"
                             "function flag(a) return a > 0 end\n"
                             "function half(a) return a / 2 end\n"
                             "n = 5");
        QVERIFY(engine->isLoaded());
        const int add = engine->getFunctionRef("add");
        const int flag = engine->getFunctionRef("flag");
        const int half = engine->getFunctionRef("half");
        QVERIFY(add > 0 && flag > 0 && half > 0);
        QCOMPARE(engine->getFunctionRef("n"), 0);
        QCOMPARE(engine->getFunctionRef("missing"), 0);

        // Reusing one reference for three rounds shows that it survives calls and that endCall
        // leaves the stack ready for the next round; the results come back in order, 6+7 first and
        // then 6*7.
        for (int turn = 0; turn < 3; ++turn) {
            engine->pushFunction(add);
            engine->pushInteger(6);
            engine->pushInteger(7);
            QVERIFY(engine->callFunction(2, 2));
            QCOMPARE(engine->getInteger(), 13);
            QCOMPARE(engine->getInteger(), 42);
            QVERIFY(engine->endCall());
        }
        engine->pushFunction(add);
        // The largest 64-bit integer plus 0 comes back exact, so integers travel as Lua integers
        // and never as doubles.
        engine->pushInteger(Q_INT64_C(0x7fffffffffffffff));
        engine->pushInteger(0);
        QVERIFY(engine->callFunction(2, 1));
        QCOMPARE(engine->getInteger(), Q_INT64_C(0x7fffffffffffffff));
        QVERIFY(engine->endCall());

        engine->pushFunction(flag);
        engine->pushInteger(-1);
        QVERIFY(engine->callFunction(1, 1));
        QCOMPARE(engine->getBoolean(), false);
        QVERIFY(engine->endCall());

        engine->pushFunction(half);
        engine->pushInteger(5);
        QVERIFY(engine->callFunction(1, 1));
        // Lua's / always yields a float, so 5 / 2 is read with getNumber as 2.5.
        QCOMPARE(engine->getNumber(), 2.5);
        QVERIFY(engine->endCall());

        // A result that does not convert reads as 0; Lua adjusts missing results to nil.
        engine->pushFunction(half);
        engine->pushInteger(5);
        // Asking for two results from a one-result function makes Lua pad the second with nil.
        QVERIFY(engine->callFunction(1, 2));
        QCOMPARE(engine->getInteger(), 0); // 2.5 has no integer value
        QCOMPARE(engine->getNumber(), 0.0); // nil
        QVERIFY(engine->endCall());
    }

    void callErrors()
    {
        LogCapture log;
        auto engine = loaded("function boom() error('it broke') end\n"
                             "function two() return 1, 2 end\n"
                             "function bad() return math.floor('x') end\n"
                             "function cfg() return Config():getInt('k', 'text') end\n"
                             "function ok() return 7 end");
        QVERIFY(engine->isLoaded());

        // Code 4: nothing is called; the text ends with the last value pushed.
        engine->pushFunction(engine->getFunctionRef("boom"));
        // Asking for one argument when none was pushed is code 4, and the function is not run.
        QVERIFY(!engine->callFunction(1, 0));
        QCOMPARE(engine->getErrorCode(), 4);
        QCOMPARE(engine->getError(), QString("Error function parameters count not match.\n"));
        // endCall still succeeds after a code 4 failure and clears what was pushed.
        QVERIFY(engine->endCall());
        engine->pushFunction(engine->getFunctionRef("ok"));
        engine->pushInteger(99);
        QVERIFY(!engine->callFunction(0, 1));
        // The surplus pushed integer 99 is written as text after the code 4 prefix.
        QCOMPARE(engine->getError(), QString("Error function parameters count not match.\n99"));
        QVERIFY(engine->endCall());

        // Code 5: the text ends with the error's message.
        engine->pushFunction(engine->getFunctionRef("boom"));
        QVERIFY(!engine->callFunction(0, 0));
        QCOMPARE(engine->getErrorCode(), 5);
        // The message carries Lua's chunk name and line, then the text given to error.
        QVERIFY(engine->getError().startsWith("Error function exec.\n[string \"function boom()"));
        QVERIFY(engine->getError().endsWith(":1: it broke"));
        QVERIFY(engine->endCall());

        // Code 5 for a bad argument inside a called function.
        for (const char *name : {"bad", "cfg"}) {
            engine->pushFunction(engine->getFunctionRef(name));
            QVERIFY(!engine->callFunction(0, 1));
            QCOMPARE(engine->getErrorCode(), 5);
            QVERIFY2(engine->getError().contains("bad argument #"), qPrintable(engine->getError()));
            QVERIFY(engine->endCall());
        }

        // Code 6 from a call: a value left on the stack before it.
        engine->pushFunction(engine->getFunctionRef("ok"));
        // This result is left unread and the call is not ended, so a value stays on the stack.
        QVERIFY(engine->callFunction(0, 1));
        engine->pushFunction(engine->getFunctionRef("ok"));
        // The second call finds that leftover value and fails with code 6; the leftover 7 is
        // appended to the text.
        QVERIFY(!engine->callFunction(0, 1));
        QCOMPARE(engine->getErrorCode(), 6);
        QCOMPARE(engine->getError(), QString("Error function results count not match.\n7"));
        QVERIFY(!engine->endCall()); // the first call's result was never read

        // Code 6 from the end of a call: one result read of two; nothing appended.
        engine->pushFunction(engine->getFunctionRef("two"));
        QVERIFY(engine->callFunction(0, 2));
        QCOMPARE(engine->getInteger(), 1);
        QVERIFY(!engine->endCall());
        QCOMPARE(engine->getErrorCode(), 6);
        QCOMPARE(engine->getError(), QString("Error function results count not match.\n"));

        const QStringList lines = log.lines();
        // Eight lines in all: two code 4, three code 5 (boom, bad, cfg) and three code 6, two of
        // which come from endCall.
        QCOMPARE(lines.size(), 8);
        for (const QString &line : lines)
            QVERIFY(line.startsWith("[ERROR] LuaEngine::setError Error function "));

        // The engine stays usable after every failed call once the call is ended.
        engine->pushFunction(engine->getFunctionRef("ok"));
        QVERIFY(engine->callFunction(0, 1));
        QCOMPARE(engine->getInteger(), 7);
        QVERIFY(engine->endCall());
        // A successful call and endCall reset the error code to 0.
        QCOMPARE(engine->getErrorCode(), 0);
    }

    void reloadDropsReferences()
    {
        auto engine = loaded("function a() return 1 end");
        const int ref = engine->getFunctionRef("a");
        // Loading again replaces the Lua state, so references must be fetched anew; the new a
        // returns 2, not 1.
        engine->setScript("function a() return 2 end\nfunction b() return 3 end");
        QVERIFY(engine->load());
        const int again = engine->getFunctionRef("a");
        QVERIFY(again > 0);
        engine->pushFunction(again);
        QVERIFY(engine->callFunction(0, 1));
        QCOMPARE(engine->getInteger(), 2);
        QVERIFY(engine->endCall());
        Q_UNUSED(ref);

        // close drops the state; a call made afterwards fails with code 5.
        engine->close();
        QVERIFY(!engine->isLoaded());
        engine->close(); // nothing when there is no state
        engine->pushFunction(again);
        QVERIFY(!engine->callFunction(0, 1));
        QCOMPARE(engine->getErrorCode(), 5);
    }

    // The owner's globals exist for the functions it calls later, whatever the
    // script did to its globals table.
    void registeredGlobals()
    {
        // The script locks _G after defining useIt, so a plain assignment to the new names twice
        // and this would raise through __newindex. Registration must therefore store them in a way
        // that still works, and the call must then find them.
        auto engine = loaded("function useIt(v) return twice(v), this end\n"
                             "setmetatable(_G, { __newindex = function() error('read only') end,"
                             "                   __index = function(t, k) error('no global ' .. k) end })");
        QVERIFY(engine->isLoaded());
        int marker = 0;
        engine->registerFunction("twice", nativeTwice);
        engine->registerPointer("this", &marker);
        // A lookup that raises is no function.
        QCOMPARE(engine->getFunctionRef("absent"), 0);
        engine->pushFunction(engine->getFunctionRef("useIt"));
        engine->pushInteger(21);
        QVERIFY2(engine->callFunction(1, 2), qPrintable(engine->getError()));
        QCOMPARE(engine->getInteger(), 42);
        // Light userdata is a true value in Lua, so getBoolean reads true.
        QCOMPARE(engine->getBoolean(), true); // the light userdata `this`
        QVERIFY(engine->endCall());
    }

    void debugText()
    {
        // engine:print and engine:error each emit signalScriptDebug with true for print and false
        // for error. The text lists the argument types in parentheses, then their values in
        // parentheses; engine:clear sends "<CLEAR>".
        auto engine = loaded("function p() engine:print('abc', 2) end\n"
                             "function e() engine:error(nil, true, false, 1.5, {}, print, coroutine.create(print)) end\n"
                             "function c() engine:clear() end\n"
                             "function u() engine:print(io.stdout) end\n"
                             "function n() engine:print() end");
        // The spy is attached after load; the main chunk only defines functions, so all five
        // signals come from the calls.
        QSignalSpy spy(engine.get(), &LuaEngine::signalScriptDebug);
        for (const char *name : {"p", "e", "c", "u", "n"}) {
            engine->pushFunction(engine->getFunctionRef(name));
            QVERIFY2(engine->callFunction(0, 0), qPrintable(engine->getError()));
            QVERIFY(engine->endCall());
        }
        QCOMPARE(spy.size(), 5);
        QCOMPARE(spy[0][0].toBool(), true);
        // Numbers are reported as double even when integral, so 2 shows as 2.000000 with six
        // decimals.
        QCOMPARE(spy[0][1].toString(), QString("engine:print(string, double) (abc, 2.000000)"));
        QCOMPARE(spy[1][0].toBool(), false);
        QCOMPARE(spy[1][1].toString(),
                 QString("engine:error(nil, bool, bool, double, table, function, thread) (nil, 1, 0, 1.500000, ?, ?, ?)"));
        QCOMPARE(spy[2][1].toString(), QString("<CLEAR>"));
        // A full userdata such as io.stdout is reported as a pointer and printed as a 0x-prefixed
        // hex address.
        QVERIFY(QRegularExpression("^engine:print\\(pointer\\) \\(0x[0-9a-f]+\\)$").match(spy[3][1].toString()).hasMatch());
        QCOMPARE(spy[4][1].toString(), QString("engine:print() ()"));
    }
};

// The engine tests create no widgets, so a guiless application is enough.
QTEST_GUILESS_MAIN(TestLuaEngine)
#include "tst_luaengine.moc"
