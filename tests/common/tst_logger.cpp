/*
 * Exercises the process-wide Logger singleton through its public fields and write methods. Each
 * written line is checked in three places: the per-test log file, the append signal and a captured
 * console sink. initTestCase checks the defaults once and installs captureConsole. init then gives
 * each test function a fresh file in its own subfolder of a temporary directory and resets level,
 * time stamp and echo, so tests do not see each other's settings or lines. fileLines and the
 * consoleLines vector are how the tests read back what was written.
 */
#include "common/Logger.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <vector>

namespace {

// Reads the file as UTF-8 and drops one trailing newline so it adds no empty last entry; a file
// that cannot be opened and an empty file both give an empty list.
QStringList fileLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.readAll());
    if (text.endsWith('\n'))
        text.chop(1);
    return text.isEmpty() ? QStringList() : text.split('\n');
}

// One call to the console sink, kept so a test can check the level and flag each echoed line
// carried.
struct Captured
{
    int level;
    bool levelled;
    QByteArray line;
};
// Shared by every test and cleared in init.
std::vector<Captured> consoleLines;

void captureConsole(int level, bool levelled, const QByteArray &line)
{
    consoleLines.push_back({level, levelled, line});
}

// One call per severity, fatal down to trace, each with a one-letter text, so the letters that
// survive show which levels passed the filter.
void writeAll(Logger *log)
{
    log->writeFatal("f");
    log->writeError("e");
    log->writeWarning("w");
    log->writeInfo("i");
    log->writeDebug("d");
    log->writeTrace("t");
}

} // namespace

class TestLogger : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_file;

private slots:
    // Runs once, before init changes anything, because the singleton keeps its settings from test
    // to test.
    void initTestCase()
    {
        Logger *log = Logger::instance();
        QCOMPARE(log->level.load(), 7);
        QVERIFY(log->fileName.isEmpty());
        QVERIFY(!log->consoleEcho);
        QVERIFY(log->timeStamp);
        log->setConsoleSink(captureConsole);
    }

    void init()
    {
        // The subfolder named after the test function does not exist yet, so a test can check that
        // the first write creates it.
        m_file = m_dir.filePath(QStringLiteral("%1/VeService.log").arg(QTest::currentTestFunction()));
        Logger *log = Logger::instance();
        log->fileName = m_file;
        log->level = 7;
        log->timeStamp = true;
        log->consoleEcho = false;
        consoleLines.clear();
    }

    void lineIsTimeStampTagAndText()
    {
        Logger *log = Logger::instance();
        QVERIFY(!QDir(QFileInfo(m_file).absolutePath()).exists());
        QSignalSpy spy(log, &Logger::signalOnLogAppend);
        const QDateTime before = QDateTime::currentDateTime();
        log->writeInfo("- Loading configurations: %s", "../data/config/VeService.ini");
        log->writeWarning("%d %s", 42, "é");
        const QDateTime after = QDateTime::currentDateTime();

        // The folder is created by the first line.
        const QStringList lines = fileLines(m_file);
        QCOMPARE(lines.size(), 2);
        static const QRegularExpression format(
            R"(^(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3})\[INFO \] - Loading configurations: \.\./data/config/VeService\.ini$)");
        const QRegularExpressionMatch match = format.match(lines[0]);
        QVERIFY2(match.hasMatch(), qPrintable(lines[0]));
        const QDateTime stamp = QDateTime::fromString(match.captured(1), "yyyy-MM-dd hh:mm:ss.zzz");
        // A millisecond of slack is allowed before the first clock reading.
        QVERIFY(stamp >= before.addMSecs(-1) && stamp <= after);
        // mid(23) skips a stamp in the yyyy-MM-dd hh:mm:ss.zzz form (10 + 1 + 12 characters),
        // leaving tag and text; the é shows the text is kept as UTF-8.
        QCOMPARE(lines[1].mid(23), QString::fromUtf8("[WARN ] 42 é"));

        // The signal carries the same line, without line break.
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy[0][0].toString(), lines[0]);
    }

    void tagsAndTimeStampOff()
    {
        Logger *log = Logger::instance();
        log->timeStamp = false;
        writeAll(log);
        // Tags are padded to five characters between brackets, so WARN and INFO line up with
        // FATAL.
        QCOMPARE(fileLines(m_file), QStringList({"[FATAL] f", "[ERROR] e", "[WARN ] w", "[INFO ] i", "[DEBUG] d",
                                                 "[TRACE] t"}));
    }

    // Level n lets the first n severities through, fatal first: 3 gives "few". Level 0 passes
    // nothing, and 7 adds nothing over 6 because there are only six write methods.
    void levelsFilter_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("written");
        QTest::newRow("0 off") << 0 << "";
        QTest::newRow("1 fatal") << 1 << "f";
        QTest::newRow("2 error") << 2 << "fe";
        QTest::newRow("3 warning") << 3 << "few";
        QTest::newRow("4 info") << 4 << "fewi";
        QTest::newRow("5 debug") << 5 << "fewid";
        QTest::newRow("6 trace") << 6 << "fewidt";
        QTest::newRow("7 all") << 7 << "fewidt";
    }
    void levelsFilter()
    {
        QFETCH(int, level);
        QFETCH(QString, written);
        Logger *log = Logger::instance();
        // With no file name the line only goes out on the signal, which the last check confirms by
        // finding no file.
        log->fileName.clear(); // signal only
        log->timeStamp = false;
        log->level = level;
        QSignalSpy spy(log, &Logger::signalOnLogAppend);
        writeAll(log);
        QString got;
        for (const QList<QVariant> &args : spy)
            got += args[0].toString().right(1);
        QCOMPARE(got, written);
        QVERIFY(!QFile::exists(m_file));
    }

    void setLevelWords_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected");
        // The level is 6 before each row, so the last two rows show an unknown or empty word
        // leaving it unchanged.
        QTest::newRow("Warning") << "Warning" << 3;
        QTest::newRow("information") << "information" << 4;
        QTest::newRow("trace and off") << "trace,off" << 0;
        QTest::newRow("DEBUG") << "DEBUG" << 5;
        QTest::newRow("all") << "all" << 7;
        QTest::newRow("none") << "verbose" << 6;
        QTest::newRow("empty") << "" << 6;
    }
    void setLevelWords()
    {
        QFETCH(QString, text);
        QFETCH(int, expected);
        Logger *log = Logger::instance();
        log->level = 6;
        log->setLevel(text);
        QCOMPARE(log->level.load(), expected);
    }

    // The level-taking write is not filtered: at level 0 all three lines are kept. Level 0 gets a
    // blank tag, 7 gets ALL, and 9 gets no tag at all; with no arguments its %s stays as written.
    void levelledWriterIgnoresTheLevel()
    {
        Logger *log = Logger::instance();
        log->timeStamp = false;
        log->level = 0;
        log->write(0, "zero");
        log->write(7, "seven");
        log->write(9, "nine %s");
        QCOMPARE(fileLines(m_file), QStringList({"[     ] zero", "[ALL  ] seven", "nine %s"}));
    }

    // Only lines written while consoleEcho is on reach the sink, so the first error is not
    // counted. writeError passes level 2 with levelled false, while write passes its level with
    // levelled true.
    void consoleEchoGoesThroughTheSink()
    {
        Logger *log = Logger::instance();
        log->timeStamp = false;
        log->writeError("not echoed");
        log->consoleEcho = true;
        log->writeError("red");
        log->write(3, "yellow");
        QCOMPARE(int(consoleLines.size()), 2);
        QCOMPARE(consoleLines[0].level, 2);
        QVERIFY(!consoleLines[0].levelled);
        QCOMPARE(consoleLines[0].line, QByteArray("[ERROR] red"));
        QCOMPARE(consoleLines[1].level, 3);
        QVERIFY(consoleLines[1].levelled);
    }

    // The file is removed, then its whole folder; each time the next write recreates what is
    // missing, so only the last line remains.
    void deletedFileLosesNoLaterLine()
    {
        Logger *log = Logger::instance();
        log->writeInfo("first");
        QVERIFY(QFile::remove(m_file));
        log->writeInfo("second");
        QVERIFY(QDir(QFileInfo(m_file).absolutePath()).removeRecursively());
        log->writeInfo("third");
        const QStringList lines = fileLines(m_file);
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines[0].endsWith("[INFO ] third"));
    }

    // clear emits signalOnLogClear and deletes the file; with no file name it still emits, giving
    // the second count.
    void clearDeletesTheFile()
    {
        Logger *log = Logger::instance();
        log->writeInfo("old run");
        QSignalSpy spy(log, &Logger::signalOnLogClear);
        log->clear();
        QCOMPARE(spy.count(), 1);
        QVERIFY(!QFile::exists(m_file));
        log->writeInfo("new run");
        QCOMPARE(fileLines(m_file).size(), 1);
        log->fileName.clear();
        log->clear(); // nothing to delete
        QCOMPARE(spy.count(), 2);
    }

    // A folder standing at the file path and a plain file standing where a parent folder should be
    // both stop the file copy. The signal and the console still get both lines, and the blocking
    // file keeps its content.
    void unwritableFileLosesOnlyTheFileCopy()
    {
        Logger *log = Logger::instance();
        QSignalSpy spy(log, &Logger::signalOnLogAppend);
        log->consoleEcho = true;

        // A folder in place of the file.
        QVERIFY(QDir().mkpath(m_file));
        log->writeError("one");
        QVERIFY(QFileInfo(m_file).isDir());

        // A log folder that cannot be created: a file stands where it should be.
        const QString blocker = m_dir.filePath("blocker");
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("kept");
        file.close();
        log->fileName = blocker + "/sub/VeService.log";
        log->writeError("two");
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("kept"));

        QCOMPARE(spy.count(), 2);
        QCOMPARE(int(consoleLines.size()), 2);
    }

    // A log view that logs from its slot, connected directly: the line signal
    // comes after the log's lock is released, so the nested write goes through.
    void slotMayLogFromTheLineSignal()
    {
        Logger *log = Logger::instance();
        log->timeStamp = false;
        QObject view;
        connect(log, &Logger::signalOnLogAppend, &view, [log](const QString &line) {
            if (line.endsWith(QLatin1String("outer")))
                log->writeInfo("seen by the view");
        }, Qt::DirectConnection);
        // On a thread of its own, so that a deadlock fails the test instead of hanging it.
        QThread *writer = QThread::create([log] { log->writeInfo("outer"); });
        writer->start();
        if (!writer->wait(20000))
            qFatal("the writer is stuck in the log");   // every later line would be too
        delete writer;
        // The nested line comes second because the outer line is already in the file when the
        // signal reaches the view.
        QCOMPARE(fileLines(m_file), (QStringList{"[INFO ] outer", "[INFO ] seen by the view"}));
    }

    void concurrentWritersNeverInterleave()
    {
        Logger *log = Logger::instance();
        log->timeStamp = false;
        constexpr int threads = 8;
        constexpr int perThread = 300;
        std::vector<QThread *> workers;
        for (int t = 0; t < threads; ++t) {
            workers.push_back(QThread::create([log, t] {
                // Each thread writes 200 copies of its own letter, a to h, so a line mixed from
                // two threads fails the back-reference \3{199} in the pattern.
                const QByteArray body(200, char('a' + t));
                for (int i = 0; i < perThread; ++i)
                    log->writeInfo("%d:%d:%s", t, i, body.constData());
            }));
            workers.back()->start();
        }
        for (QThread *worker : workers) {
            QVERIFY(worker->wait(60000));
            delete worker;
        }

        const QStringList lines = fileLines(m_file);
        QCOMPARE(lines.size(), threads * perThread);
        static const QRegularExpression format(R"(^\[INFO \] (\d):(\d+):([a-h])\3{199}$)");
        // next[t] is the index expected next from thread t. Lines of different threads may
        // alternate in any way, but each thread's lines must run from 0 to 299 in order.
        std::vector<int> next(threads, 0);
        for (const QString &line : lines) {
            const QRegularExpressionMatch match = format.match(line);
            QVERIFY2(match.hasMatch(), qPrintable(line.left(80)));
            const int t = match.captured(1).toInt();
            QCOMPARE(match.captured(3), QString(QChar('a' + t)));
            // Each thread's lines keep their order.
            QCOMPARE(match.captured(2).toInt(), next[t]++);
        }
    }
};

// Runs the tests with a core application only, no GUI.
QTEST_GUILESS_MAIN(TestLogger)
#include "tst_logger.moc"
