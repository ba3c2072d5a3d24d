#include "LogCapture.h"
#include "RowRecorder.h"
#include "common/Config.h"
#include "common/JsonStore.h"
#include "service/scripting/LuaEngine.h"
#include "service/scripting/LuaScriptThread.h"
#include "service/scripting/Scripts.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

QString script(const QString &tag, bool enabled, int delay, const QString &body)
{
    return QStringLiteral("parameters = { aircraft = 'A', tag = '%1', enabled = %2, delay = %3 }\n%4")
        .arg(tag, enabled ? "true" : "false")
        .arg(delay)
        .arg(body);
}

// A script that counts its turns in a Config key, so the test can read them.
QString counting(const QString &tag, bool enabled, int delay)
{
    return script(tag, enabled, delay,
                  "local n = 0\n"
                  "function init() Config():setString('Init." + tag + "', tostring(engine ~= nil)) end\n"
                  "function process() n = n + 1 end\n");
}

} // namespace

class TestUserScripts : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_root;
    QString m_previousDir;
    std::unique_ptr<RowRecorder> m_rows;

    void writeStore(const QList<QPair<QString, QString>> &entries)
    {
        JsonStore store;
        store.fileName = Scripts::storePath();
        for (const auto &[key, text] : entries)
            store.setValue(key, text);
        QVERIFY(store.save());
    }

private slots:
    // The program's folder is bin/; the store lies in ../data beside it.
    void initTestCase()
    {
        m_previousDir = QDir::currentPath();
        QVERIFY(QDir(m_root.path()).mkpath("bin"));
        QVERIFY(QDir::setCurrent(m_root.filePath("bin")));
        m_rows = std::make_unique<RowRecorder>();
    }

    void cleanupTestCase()
    {
        m_rows.reset();
        QDir::setCurrent(m_previousDir);
    }

    void init()
    {
        QFile::remove(Scripts::storePath());
    }

    void storePathCreatesFolder()
    {
        QDir(m_root.filePath("data")).removeRecursively();
        QCOMPARE(Scripts::storePath(), QString("../data/services/configurations/scripts/LanguageLua.json"));
        QVERIFY(QDir(m_root.filePath("data/services/configurations/scripts")).exists());
    }

    void templateScriptRuns()
    {
        const QString text = Scripts::scriptTemplate();
        QVERIFY(text.startsWith("parameters = {\n  aircraft = \"change_me\",\n"));
        QVERIFY(text.endsWith("-- Process\nfunction process()\n\nend\n"));
        QCOMPARE(text.count('\n'), 18);

        LogCapture log;
        Scripts scripts("Velmora/Services", nullptr);
        QCOMPARE(Scripts::instance(), &scripts);
        QVERIFY(log.contains("[TRACE] Velmora/Services/Scripts, create."));
        scripts.start();
        QElapsedTimer sinceCreate;
        sinceCreate.start();
        LuaScriptThread *thread = scripts.createScript();
        QVERIFY(thread->isRunning());
        QCOMPARE(thread->uuid.size(), 38);
        QVERIFY(thread->uuid.startsWith('{'));

        // The template is stored under the new key.
        JsonStore store;
        store.fileName = Scripts::storePath();
        QVERIFY(store.load());
        QCOMPARE(store.keys(), QStringList{thread->uuid});
        QCOMPARE(store.getValue(thread->uuid), Scripts::scriptTemplate());

        QTRY_COMPARE(m_rows->text(thread->node(), TreeColumnState), QString("On"));
        QCOMPARE(m_rows->text(thread->node(), TreeColumnTag), QString("change_me"));
        QCOMPARE(m_rows->text(thread->node(), TreeColumnItem), QString("Lua Language"));
        QCOMPARE(m_rows->text(thread->node(), TreeColumnIcon), QString(":/FeatherIcons/menu.svg"));
        QCOMPARE(m_rows->text(scripts.node(), TreeColumnItem), QString("Scripts"));
        QCOMPARE(m_rows->text(scripts.node(), TreeColumnIcon), QString("://FeatherIcons/activity.svg"));
        QCOMPARE(scripts.node()->lockFlag, quint8(0));

        // delay 500: the first turn at once, the next half a second later. The
        // first turn came after sinceCreate started, so a second turn seen
        // earlier than 500 ms on it came too early, however loaded the machine.
        QTRY_COMPARE(thread->turnsTotal(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(thread->turnsTotal() >= 2, 10000);
        QVERIFY2(sinceCreate.elapsed() >= 500, qPrintable(QString::number(sinceCreate.elapsed())));

        scripts.stop();
        QVERIFY(thread->isFinished());
        QVERIFY(log.contains("[INFO ] Velmora/Services/Scripts/LuaScriptThread, start."));
        QVERIFY(log.contains("[INFO ] Velmora/Services/Scripts/LuaScriptThread, stop."));
        QVERIFY(log.contains("[INFO ] Velmora/Services/Scripts, stop."));
    }

    // Stored scripts start in ascending order of their keys; a disabled one runs
    // init only; one whose process raises stops and the others go on.
    void storedScripts()
    {
        Config::instance()->fileName = m_root.filePath("config.ini");
        const QString failing = script("fails", true, 1,
                                       "local n = 0\nfunction init() end\n"
                                       "function process() n = n + 1; if n == 10 then error('tenth turn') end end\n");
        writeStore({{"{c}", counting("third", true, 0)},
                    {"{a}", counting("first", true, 5)},
                    {"{b}", counting("second", false, 5)},
                    {"{d}", failing},
                    {"{e}", script("noprocess", true, 5, "function init() end")},
                    {"{f}", script("noinit", true, 5, "function process() end")},
                    {"{g}", "this is not lua"}});

        LogCapture log;
        Scripts scripts("Velmora/Services", nullptr);
        scripts.start();
        const QList<LuaScriptThread *> threads = scripts.threads();
        QCOMPARE(threads.size(), 7);
        QStringList order;
        for (LuaScriptThread *t : threads)
            order << t->uuid;
        QCOMPARE(order, (QStringList{"{a}", "{b}", "{c}", "{d}", "{e}", "{f}", "{g}"}));

        // init ran on this (the main) thread for every script that has one.
        QCOMPARE(Config::instance()->getString("Init.first", ""), QString("true"));
        QCOMPARE(Config::instance()->getString("Init.second", ""), QString("true"));

        QVERIFY(threads[0]->isRunning());
        QVERIFY(!threads[1]->isRunning()); // disabled
        QVERIFY(threads[2]->isRunning());
        QVERIFY(!threads[4]->isRunning()); // no process
        QVERIFY(!threads[5]->isRunning()); // no init
        QVERIFY(!threads[6]->isRunning()); // does not load

        QTRY_VERIFY(m_rows->has(threads[1]->node()));
        QCOMPARE(m_rows->text(threads[1]->node(), TreeColumnTag), QString("second"));
        QCOMPARE(m_rows->text(threads[1]->node(), TreeColumnState), QString("Off"));
        QCOMPARE(m_rows->text(threads[1]->node(), TreeColumnIcon), QString(":/FeatherIcons/menu.svg"));
        for (int i : {4, 5, 6}) {
            QCOMPARE(m_rows->text(threads[i]->node(), TreeColumnTag), QString("# Script Error #"));
            QCOMPARE(m_rows->text(threads[i]->node(), TreeColumnIcon), QString(":/FeatherIcons/thumbs-down.svg"));
        }
        QVERIFY(threads[5]->engine() != nullptr); // kept, as a script without process or init is no error
        QVERIFY(threads[6]->engine() == nullptr);

        // The failing script ends after its tenth turn with its error in the log.
        QTRY_VERIFY(threads[3]->isFinished());
        QCOMPARE(threads[3]->turnsTotal(), 10);
        QVERIFY(threads[3]->engine() == nullptr);
        QVERIFY(log.contains("[ERROR] LuaEngine::setError Error function exec.\n"));
        QVERIFY(log.contains(":4: tenth turn"));
        QCOMPARE(m_rows->text(threads[3]->node(), TreeColumnState), QString("On")); // keeps its last look
        ScriptParameters parameters;
        QVERIFY(!threads[3]->scriptParameters(parameters));
        QVERIFY(threads[1]->scriptParameters(parameters));
        QCOMPARE(QByteArray(parameters.tag), QByteArray("second"));
        QCOMPARE(parameters.enabled, false);

        // The others go on.
        const int first = threads[0]->turnsTotal();
        const int third = threads[2]->turnsTotal();
        QTRY_VERIFY(threads[0]->turnsTotal() > first + 5);
        QTRY_VERIFY(threads[2]->turnsTotal() > third + 5);
        QVERIFY(threads[0]->isRunning() && threads[2]->isRunning());

        // Once a second the row shows turns, total, fail 0 and the active time.
        QTRY_VERIFY_WITH_TIMEOUT(!m_rows->text(threads[2]->node(), TreeColumnIO).isEmpty(), 10000);
        // delay 0 still sleeps 1 ms a turn: at most about a thousand turns a second.
        const int perSecond = m_rows->text(threads[2]->node(), TreeColumnRxTx).toInt();
        QVERIFY2(perSecond > 10 && perSecond <= 1100, qPrintable(QString::number(perSecond)));
        QVERIFY(m_rows->text(threads[2]->node(), TreeColumnFail).toInt() == 0);
        QVERIFY(m_rows->text(threads[2]->node(), TreeColumnActive).startsWith(" 0, 00:00:0"));

        scripts.stop();
        for (LuaScriptThread *t : threads)
            QVERIFY(!t->isRunning());
    }

    void resultSignals()
    {
        LuaScriptThread thread("Velmora/Services/Scripts", nullptr);
        QSignalSpy result(&thread, &LuaScriptThread::signalScriptResult);
        QVERIFY(!thread.load("x = = 1"));
        QVERIFY(!thread.load("function init() error('init fails') end\nfunction process() end"));
        QVERIFY(!thread.load(script("t", false, 5, "function init() end\nfunction process() end")));
        QVERIFY(!thread.load("")); // no script: nothing to run, nothing wrong
        QCOMPARE(result.size(), 4);
        QCOMPARE(result[0][0].toBool(), false);
        QVERIFY(result[0][1].toString().startsWith("Error script is invalid.\n"));
        QCOMPARE(result[1][0].toBool(), false);
        QVERIFY(result[1][1].toString().startsWith("Error function exec.\n"));
        QVERIFY(result[1][1].toString().endsWith("init fails"));
        QCOMPARE(result[2], (QList<QVariant>{true, "OK! Valid Script."}));
        QCOMPARE(result[3], (QList<QVariant>{true, "OK! Valid Script."}));
        QVERIFY(thread.engine() == nullptr);
    }

    void editorDebugOutput()
    {
        LuaScriptThread thread("Velmora/Services/Scripts", nullptr);
        thread.editorDebug = true;
        QSignalSpy debug(&thread, &LuaScriptThread::signalScriptDebug);
        QVERIFY(thread.load(script("t", true, 10, "function init() engine:print('init') end\n"
                                                  "function process() engine:error('turn') end")));
        QTRY_VERIFY(debug.size() >= 2);
        // init printed before the engine was connected; process's lines come queued.
        QCOMPARE(debug[0][0].toBool(), false);
        QCOMPARE(debug[0][1].toString(), QString("engine:error(string) (turn)"));
        thread.stopAndWait();
    }

    // A stop does not wait for a long delay, nor for a process that never returns.
    void stopIsPrompt()
    {
        LogCapture log;
        LuaScriptThread slow("Velmora/Services/Scripts", nullptr);
        LuaScriptThread stuck("Velmora/Services/Scripts", nullptr);
        QVERIFY(slow.load(script("slow", true, 10000, "function init() end\nfunction process() end")));
        QVERIFY(stuck.load(script("stuck", true, 1, "function init() end\nfunction process() while true do end end")));
        QTRY_COMPARE(slow.turnsTotal(), 1);
        QTRY_COMPARE(stuck.turnsTotal(), 1);
        QTest::qWait(50);

        QElapsedTimer timer;
        timer.start();
        slow.stopAndWait();
        // Far below the 10 s delay, with room for a loaded machine.
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(slow.isFinished());
        QVERIFY(slow.engine() != nullptr); // a stopped script keeps its engine for a restart

        timer.restart();
        stuck.stopAndWait();
        QVERIFY(stuck.isFinished());
        QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(stuck.engine() == nullptr);
        QVERIFY(log.contains("script interrupted"));

        // Catching the interruption does not keep a script going.
        QVERIFY(stuck.load(script("catches", true, 1, "function init() end\n"
                                                       "function process() while true do pcall(function() while true do end end) end end")));
        QTRY_COMPARE(stuck.turnsTotal(), 2);
        timer.restart();
        stuck.stopAndWait();
        QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));

        // Loaded again, it starts again.
        QVERIFY(slow.load(script("slow", true, 10000, "function init() end\nfunction process() end")));
        QTRY_COMPARE(slow.turnsTotal(), 2);
    }

    // Loads run on the GUI thread: a main chunk or init that never returns is
    // cut off, and the start of the other scripts goes on.
    void loopingLoadIsCutOff()
    {
        writeStore({{"{a}", script("chunk", true, 5, "while true do end\n")},
                    {"{b}", script("init", true, 5, "function init() while true do pcall(function() while true do end end) end end\n"
                                                    "function process() end\n")},
                    {"{c}", counting("fine", true, 5)}});
        LogCapture log;
        Scripts scripts("Velmora/Services", nullptr);
        QElapsedTimer timer;
        timer.start();
        scripts.start();
        QVERIFY2(timer.elapsed() < 6000, qPrintable(QString::number(timer.elapsed())));
        const QList<LuaScriptThread *> threads = scripts.threads();
        QCOMPARE(threads.size(), 3);
        QVERIFY(!threads.at(0)->isRunning());
        QVERIFY(!threads.at(1)->isRunning());
        QVERIFY(log.contains("script interrupted: it ran longer than 1000 ms"));
        QCOMPARE(m_rows->text(threads.at(1)->node(), TreeColumnTag), QString("# Script Error #"));
        QVERIFY(threads.at(2)->isRunning());
        // The limit is for the load only: process runs as long as it likes.
        QVERIFY(threads.at(2)->load(script("long", true, 5, "function init() end\n"
                                                            "function process() local t = os.clock() while os.clock() - t < 1.5 do end end\n")));
        QTRY_COMPARE_WITH_TIMEOUT(threads.at(2)->turnsTotal(), 2, 10000);
        QVERIFY(threads.at(2)->isRunning());
        scripts.stop();
    }

    void deleteAndEditor()
    {
        static quint8 opened = 0xFF;
        Scripts::setEditorOpener([](quint8 action) { opened = action; });
        Scripts scripts("Velmora/Services", nullptr);
        scripts.node()->actionInfo();
        QCOMPARE(opened, quint8(2));
        Scripts::setEditorOpener(nullptr);

        LuaScriptThread *thread = scripts.createScript();
        QVERIFY(thread->isRunning());
        scripts.deleteScript(thread);
        QVERIFY(scripts.threads().isEmpty());
    }

    void instanceFollowsLifetime()
    {
        {
            Scripts scripts("Velmora/Services", nullptr);
            QCOMPARE(Scripts::instance(), &scripts);
        }
        QCOMPARE(Scripts::instance(), nullptr);
    }
};

QTEST_GUILESS_MAIN(TestUserScripts)
#include "tst_userscripts.moc"
