/*
 * Runs require against the build's module directory: package.cpath is set to
 * VE_LUA_MODULE_DIR/?.so, so the search finds .so files there. A working module must be callable
 * from a script function through the usual push, call, read and endCall cycle. A missing module
 * must make load fail with code 3 and Lua's "not found" text.
 */
#include "service/scripting/LuaEngine.h"

#include <QTest>

// A native module loaded with require binds to the Lua linked into this program.
class TestLuaRequire : public QObject
{
    Q_OBJECT

private slots:
    void requireNativeModule()
    {
        LuaEngine engine;
        engine.setScript(QStringLiteral("package.cpath = '%1/?.so'\n"
                                        "local m = require('vetestmod')\n"
                                        "function add(a, b) return m.add(a, b) end")
                             .arg(QStringLiteral(VE_LUA_MODULE_DIR)));
        QVERIFY2(engine.load(), qPrintable(engine.getError()));
        engine.pushFunction(engine.getFunctionRef("add"));
        engine.pushInteger(40);
        engine.pushInteger(2);
        QVERIFY2(engine.callFunction(2, 1), qPrintable(engine.getError()));
        QCOMPARE(engine.getInteger(), 42);
        QVERIFY(engine.endCall());
    }

    void missingModuleIsAnError()
    {
        LuaEngine engine;
        engine.setScript(QStringLiteral("package.cpath = '%1/?.so'\nrequire('absent_module')")
                             .arg(QStringLiteral(VE_LUA_MODULE_DIR)));
        QVERIFY(!engine.load());
        QCOMPARE(engine.getErrorCode(), 3);
        QVERIFY(engine.getError().contains("module 'absent_module' not found"));
    }
};

QTEST_GUILESS_MAIN(TestLuaRequire)
#include "tst_luarequire.moc"
