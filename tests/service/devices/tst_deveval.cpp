/*
 * Qt Test cases for DevEval, the holder of a device's event script and its settings file. Each
 * test loads script text, reads the pass or fail result from signalScriptResult, then fires the
 * device events and reads which handlers wrote to a notes file. Other tests seed JSON files in a
 * temporary devices folder to check what loadConfig and saveConfig keep, rename or log, and how
 * registered evaluators export scripts. All tests share one folder and one notes path; init
 * deletes the notes file before each test.
 */
#include "support/BoardTestSupport.h"
#include "service/devices/DevEval.h"

#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Device-events script whose functions append their names to a file.
QString eventScript(const QString &notes, const QString &bodies)
{
    // Puts a note helper, whose body comes from BoardTest::noteStatement with the notes path and
    // the parameter name s, ahead of the given handlers, so a handler that calls note('attach')
    // adds the line attach to the notes file.
    return QStringLiteral("local function note(s) %1 end\n%2")
        .arg(BoardTest::noteStatement(notes, QStringLiteral("s")), bodies);
}

// An evaluator that exports by creating an empty .lua file. It counts a file only when that file
// opens, and it reports success either way.
class ExportingEval : public DevEval
{
public:
    bool exportScripts(const QString &folder, const QString &file, int *count) override
    {
        // completeBaseName strips only the last suffix, so Quelt v1.00_A1.json becomes Quelt
        // v1.00_A1.lua; baseName would cut the name at the dot inside v1.00.
        QFile out(folder + QStringLiteral("/") + QFileInfo(file).completeBaseName() + QStringLiteral(".lua"));
        if (out.open(QIODevice::WriteOnly))
            *count += 1;
        return true;
    }
    // The factory that exportAllScripts registers for one model prefix.
    static DevEval *make() { return new ExportingEval(); }
};

} // namespace

class TstDevEval : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void fourFunctionsRunWhenDefined();
    void onlyFailureDefined();
    void failingCallStopsEveryFunction();
    void syntaxErrorLeavesNoEngine();
    void emptyScriptIsNoScript();
    void savingKeepsAScriptThatDidNotLoad();
    void unreadableFileIsKept();
    void entriesThatDoNotCheckAreNamed_data();
    void entriesThatDoNotCheckAreNamed();
    void exportAllScripts();

private:
    // Created once in initTestCase and shared by every test, so the device files from one test
    // stay on disk for the later ones.
    std::unique_ptr<DevTestFolder> m_folder;
    QString m_notes;
};

void TstDevEval::initTestCase()
{
    m_folder = std::make_unique<DevTestFolder>();
    QDir().mkpath(m_folder->devicesDir());
    m_notes = m_folder->root() + QStringLiteral("/notes.txt");
}

void TstDevEval::init()
{
    // Each test's readLines then sees only the notes its own handlers wrote.
    QFile::remove(m_notes);
}

void TstDevEval::fourFunctionsRunWhenDefined()
{
    DevEval eval;
    // The spy is attached before loading, so the result of the load is captured too.
    QSignalSpy results(&eval, &DevEval::signalScriptResult);
    eval.loadEventScript(eventScript(m_notes, QStringLiteral(
        "function on_device_attach() note('attach') end\n"
        "function on_device_running() note('running') end\n"
        "function on_device_failure() note('failure') end\n"
        "function on_device_detach() note('detach') end\n")));
    // A single load emits one result: true with the text OK! Valid Script.
    QCOMPARE(results.count(), 1);
    QCOMPARE(results[0][0].toBool(), true);
    QCOMPARE(results[0][1].toString(), QStringLiteral("OK! Valid Script."));
    eval.onDeviceAttach();
    eval.onDeviceRunning();
    // Running fires twice to show that each event call runs the handler again, which gives two
    // running lines.
    eval.onDeviceRunning();
    eval.onDeviceFailure();
    eval.onDeviceDetach();
    QCOMPARE(BoardTest::readLines(m_notes), QStringList({"attach", "running", "running", "failure", "detach"}));
}

void TstDevEval::onlyFailureDefined()
{
    DevEval eval;
    QSignalSpy results(&eval, &DevEval::signalScriptResult);
    eval.loadEventScript(eventScript(m_notes, QStringLiteral("function on_device_failure() note('failure') end")));
    // value() returns an empty QVariant when no signal arrived, so a missing result fails the
    // comparison instead of reading out of range.
    QCOMPARE(results.value(0).value(1).toString(), QStringLiteral("OK! Valid Script."));
    // The events that have no handler in the script are skipped quietly, so only failure is
    // written.
    eval.onDeviceAttach();
    eval.onDeviceRunning();
    eval.onDeviceDetach();
    eval.onDeviceFailure();
    QCOMPARE(BoardTest::readLines(m_notes), QStringList({"failure"}));
}

void TstDevEval::failingCallStopsEveryFunction()
{
    DevEval eval;
    eval.loadEventScript(eventScript(m_notes, QStringLiteral(
        "function on_device_running() error('boom') end\n"
        "function on_device_failure() note('failure') end\n")));
    // The spy starts after the load, so its count holds only the results of the event calls.
    QSignalSpy results(&eval, &DevEval::signalScriptResult);
    eval.onDeviceRunning();
    // A runtime error emits one false result and drops the engine.
    QCOMPARE(results.count(), 1);
    QCOMPARE(results[0][0].toBool(), false);
    QVERIFY(!eval.hasEventEngine());
    eval.onDeviceFailure();
    eval.onDeviceRunning();
    // With no engine, the later calls run nothing and emit nothing: the count stays 1 and no note
    // is written.
    QCOMPARE(results.count(), 1);
    QVERIFY(BoardTest::readLines(m_notes).isEmpty());
    // Loading it anew brings the functions back.
    eval.loadEventScript(eventScript(m_notes, QStringLiteral("function on_device_failure() note('again') end")));
    eval.onDeviceFailure();
    QCOMPARE(BoardTest::readLines(m_notes), QStringList({"again"}));
}

void TstDevEval::syntaxErrorLeavesNoEngine()
{
    DevEval eval;
    QSignalSpy results(&eval, &DevEval::signalScriptResult);
    // The unclosed parameter list makes this a syntax error at load time.
    eval.loadEventScript(QStringLiteral("function on_device_attach( end"));
    QCOMPARE(results.count(), 1);
    QCOMPARE(results[0][0].toBool(), false);
    QVERIFY(!results[0][1].toString().isEmpty());
    QVERIFY(!eval.hasEventEngine());
    // The text stays, for the editor to show and for the next save.
    QCOMPARE(eval.getEventScript(), QStringLiteral("function on_device_attach( end"));
}

void TstDevEval::emptyScriptIsNoScript()
{
    DevEval eval;
    QSignalSpy results(&eval, &DevEval::signalScriptResult);
    // A null string counts as valid, but no engine is built, so the events after it have nothing
    // to run.
    eval.loadEventScript(QString());
    QCOMPARE(results.count(), 1);
    QCOMPARE(results[0][0].toBool(), true);
    QCOMPARE(results[0][1].toString(), QStringLiteral("OK! Valid Script."));
    QVERIFY(!eval.hasEventEngine());
    eval.onDeviceAttach(); // nothing to run, nothing fails
}

void TstDevEval::savingKeepsAScriptThatDidNotLoad()
{
    const QString path = m_folder->devicesDir() + QStringLiteral("/Probe v1.00_K1.json");
    {
        JsonStore seed;
        seed.fileName = path;
        seed.setValue(QStringLiteral("device_event"), QStringLiteral("function broken("));
        seed.setValue(QStringLiteral("probe_input_01"), QStringLiteral("return 1"));
        QVERIFY(seed.save());
    }
    DevEval eval;
    eval.setConfigPath(path);
    QVERIFY(eval.loadConfig());
    // The stored text, function broken(, fails to load, yet saveConfig below must write it back
    // unchanged along with the other key.
    eval.loadEventScript(eval.scriptText(DevEval::EventScriptKey));
    QVERIFY(!eval.hasEventEngine());
    QVERIFY(eval.saveConfig());

    JsonStore check;
    check.fileName = path;
    QVERIFY(check.load());
    QCOMPARE(check.getValue(QStringLiteral("device_event")), QStringLiteral("function broken("));
    QCOMPARE(check.getValue(QStringLiteral("probe_input_01")), QStringLiteral("return 1"));

    // Only the user clearing it stores an empty text.
    eval.setScriptText(DevEval::EventScriptKey, QString());
    QVERIFY(eval.saveConfig());
    QVERIFY(check.load());
    // After the text is cleared, the key is saved as an empty string, and probe_input_01 is left
    // alone.
    QCOMPARE(check.getValue(QStringLiteral("device_event")), QString());
    QCOMPARE(check.getValue(QStringLiteral("probe_input_01")), QStringLiteral("return 1"));
}

void TstDevEval::unreadableFileIsKept()
{
    DevLogCapture log;
    const QString path = m_folder->devicesDir() + QStringLiteral("/Probe v1.00_K2.json");
    const QByteArray garbage("{ \"device_event\": not json");
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(garbage);
    }
    DevEval eval;
    eval.setConfigPath(path);
    // A file that does not parse makes loadConfig return false and log a line, and the checks
    // below show its bytes stay unchanged.
    QVERIFY(!eval.loadConfig());
    QVERIFY(log.contains(QStringLiteral("settings file not readable")));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), garbage);
    }
    eval.loadEventScript(QStringLiteral("function on_device_attach() end"));
    // Saving after the failed load is expected to leave the original bytes in a file named with a
    // .bad suffix and to write a fresh file that holds the new event script.
    QVERIFY(eval.saveConfig());
    QFile moved(path + QStringLiteral(".bad"));
    QVERIFY(moved.open(QIODevice::ReadOnly));
    QCOMPARE(moved.readAll(), garbage);
    JsonStore check;
    check.fileName = path;
    QVERIFY(check.load());
    QCOMPARE(check.getValue(QStringLiteral("device_event")), QStringLiteral("function on_device_attach() end"));
}

void TstDevEval::entriesThatDoNotCheckAreNamed_data()
{
    QTest::addColumn<QByteArray>("members");   // beside a good entry "a_good"
    QTest::addColumn<QString>("named");        // empty: every entry checks, nothing said
    QTest::addColumn<QString>("fate");         // what the line says becomes of it
    // The event-script key gets the replaced wording, and every other key gets kept.
    const QString replaced = QStringLiteral("not run and replaced by an empty script at the next save");
    const QString kept = QStringLiteral("not run and kept until a script is saved under its key");
    // The z_late entry follows the bad one; the test expects one log line, so only the first key
    // at fault is named.
    QTest::newRow("entry is a number") << QByteArray(R"("device_event": 5, "z_late": true)")
                                       << QStringLiteral("device_event") << replaced;
    QTest::newRow("value is a list") << QByteArray(R"("probe_input_01": {"value": ["72"], "signature": "00"})")
                                     << QStringLiteral("probe_input_01") << kept;
    QTest::newRow("signature does not match")
        << QByteArray(R"("probe_input_02": {"value": "72657475726e2031", )"
                      R"("signature": "0123456789abcdef0123456789abcdef"})")
        << QStringLiteral("probe_input_02") << kept;
    QTest::newRow("value is not hexadecimal")
        << QByteArray(R"("probe_input_03": {"value": "zz", "signature": "0123456789abcdef0123456789abcdef"})")
        << QStringLiteral("probe_input_03") << kept;
    // Control characters in the key are expected in the log as \x1b and \x0a escapes, not as raw
    // bytes.
    QTest::newRow("control bytes in the key") << QByteArray(R"("bad\u001b[2Jkey\n": true)")
                                              << QStringLiteral("bad\\x1b[2Jkey\\x0a") << kept;
    // No members are inserted, so no log line is expected.
    QTest::newRow("all check") << QByteArray() << QString() << QString();
}

// A device file that parses but whose entries do not check: those scripts read
// as empty, loading leaves the file byte for byte, and one line names the file,
// the first key at fault and what becomes of it.
void TstDevEval::entriesThatDoNotCheckAreNamed()
{
    QFETCH(QByteArray, members);
    QFETCH(QString, named);
    QFETCH(QString, fate);
    const QString path = m_folder->devicesDir() + QStringLiteral("/Probe v1.00_K3.json");
    // Every row uses the same path, so the file left by the previous row is removed first.
    QFile::remove(path);
    {
        JsonStore seed;
        seed.fileName = path;
        seed.setValue(QStringLiteral("a_good"), QStringLiteral("return 1"));
        QVERIFY(seed.save());
    }
    QByteArray bytes;
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // The saved text is trimmed so that its closing brace is the last byte, and the row's
        // members are put just before that brace after a comma.
        bytes = f.readAll().trimmed();
        QVERIFY(bytes.endsWith('}'));
        if (!members.isEmpty())
            bytes.insert(bytes.size() - 1, ", " + members);
        // Truncates the file so it holds exactly bytes, which the last comparison reads back.
        f.resize(0);
        f.write(bytes);
    }
    DevLogCapture log;
    DevEval eval;
    eval.setConfigPath(path);
    QVERIFY(eval.loadConfig());
    // A row that names a key expects exactly one such line; the all check row expects none.
    QCOMPARE(log.count(QStringLiteral("settings file entry not valid")), named.isEmpty() ? 0 : 1);
    // For example: path, settings file entry not valid (a wrong type or signature), the fate text,
    // then the named key in quotes.
    const QString line =
        QStringLiteral("%1, settings file entry not valid (a wrong type or signature), %2: \"%3\"")
            .arg(path, fate, named);
    if (!named.isEmpty())
        QVERIFY2(log.contains(line), qPrintable(log.lines().join('\n')));
    QCOMPARE(eval.scriptText(QStringLiteral("a_good")), QStringLiteral("return 1"));
    // The event script reads as empty in every row, either because its entry failed the check or
    // because it was never set.
    QVERIFY(eval.scriptText(DevEval::EventScriptKey).isEmpty());
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Loading must not rewrite the file, even when entries fail the check.
    QCOMPARE(f.readAll(), bytes);
}

void TstDevEval::exportAllScripts()
{
    const QString out = m_folder->root() + QStringLiteral("/export");
    QDir().mkpath(out);
    // These are empty files; notes.txt is not a device file.
    for (const char *name : {"Quelt v1.00_A1.json", "Quelt v1.00_A2.json", "Pelcor v1.00_B.json",
                             "NORVA v2.00_C.json", "notes.txt"}) {
        QFile f(m_folder->devicesDir() + QLatin1Char('/') + QLatin1String(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    DevEval::registerExport(QStringLiteral("Quelt v1.00"), &ExportingEval::make);
    // The Norva model has not registered an evaluator: its file is skipped, as is the bezel's.
    QCOMPARE(DevEval::exportAllScriptsTo(out), 2);
    QVERIFY(QFile::exists(out + QStringLiteral("/Quelt v1.00_A1.lua")));
    QVERIFY(!QFile::exists(out + QStringLiteral("/Pelcor v1.00_B.lua")));
    // Passing nullptr removes the registration, so the static table does not keep this factory.
    DevEval::registerExport(QStringLiteral("Quelt v1.00"), nullptr);
}

// Runs the suite without a GUI application; the moc include is needed because TstDevEval is
// declared in this .cpp file.
QTEST_GUILESS_MAIN(TstDevEval)
#include "tst_deveval.moc"
