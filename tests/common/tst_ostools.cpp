/*
 * Tests OsTools power requests, which PowerActions records so they can be read back, and SoundWav
 * playback on its own thread. The power tests check that a request is recorded only after its
 * delay, maps to the expected kind and logs one line, and that destroying OsTools drops pending
 * requests. init clears the record before each test. The sound tests write a small WAV into a
 * temporary directory and check play, stop, looping, path truncation and files that cannot be
 * played.
 */
#include "common/Logger.h"
#include "common/OsTools.h"
#include "common/SoundWav.h"
#include "platform/PowerActions.h"

#include <QDataStream>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QSoundEffect>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <memory>

namespace {

// A short 8 kHz mono 16-bit PCM sound.
void writeWav(const QString &path, int samples = 1600)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    // 1600 samples of 2 bytes give 3200 data bytes, and the RIFF size is that plus the 36 header
    // bytes after it.
    const quint32 dataBytes = quint32(samples) * 2;
    out.writeRawData("RIFF", 4);
    out << quint32(36 + dataBytes);
    out.writeRawData("WAVEfmt ", 8);
    // fmt chunk: 16 bytes long, PCM format 1, one channel, 8000 Hz, 16000 bytes per second (8000 ×
    // 2), 2-byte frames, 16 bits.
    out << quint32(16) << quint16(1) << quint16(1) << quint32(8000) << quint32(16000) << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << dataBytes;
    // A square wave flipping every 20 samples, a 40-sample period, or 200 Hz at 8 kHz.
    for (int i = 0; i < samples; ++i)
        out << qint16((i % 40) < 20 ? 8000 : -8000);
}

} // namespace

class TestOsTools : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private slots:
    void init() { PowerActions::clearRecorded(); }

    // Each row gives an index into the actions array below and the kind PowerActions must record
    // for it.
    void actionsAreRecordedAfterTheirDelay_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<int>("kind");
        QTest::newRow("power off") << 0 << 1;
        QTest::newRow("reboot") << 1 << 2;
        QTest::newRow("shutdown") << 2 << 0;
    }
    void actionsAreRecordedAfterTheirDelay()
    {
        QFETCH(int, action);
        QFETCH(int, kind);
        Logger *log = Logger::instance();
        // Without time stamps each line begins with its level tag, which the prefix check relies
        // on.
        log->timeStamp = false;
        QSignalSpy lines(log, &Logger::signalOnLogAppend);

        OsTools tools;
        QElapsedTimer clock;
        clock.start();
        using Action = void (OsTools::*)(int);
        // The order here must match the action indices in the data rows.
        const Action actions[] = {&OsTools::systemPowerOff, &OsTools::systemReboot, &OsTools::systemShutdown};
        (tools.*actions[action])(150);
        // The 150 ms delay means nothing is recorded at the time of the call.
        QVERIFY(PowerActions::recorded().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(PowerActions::recorded().size(), 1, 5000);
        // 140 rather than 150 leaves room for timer slack.
        QVERIFY(clock.elapsed() >= 140);
        QCOMPARE(int(PowerActions::recorded().first().kind), kind);

        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0][0].toString().startsWith("[INFO ] OsTools::exitWindows, "),
                 qPrintable(lines[0][0].toString()));
        QVERIFY(lines[0][0].toString().contains(PowerActions::kindName(quint16(kind))));
    }

    // Both requests are pending when the object is destroyed, even the one with no delay, since
    // the event loop has not run; the 300 ms wait outlasts both delays.
    void deletingTheObjectCancels()
    {
        auto tools = std::make_unique<OsTools>();
        tools->systemReboot(100);
        tools->systemShutdown(0);
        tools.reset();
        QTest::qWait(300);
        QVERIFY(PowerActions::recorded().isEmpty());
    }

    void unknownKindRecordsNothing()
    {
        OsTools tools;
        // Kinds with no action return 0 and record nothing, and kindName gives null for them.
        QCOMPARE(tools.exitWindows(3), 0);
        QCOMPARE(tools.exitWindows(0xFFFF), 0);
        QVERIFY(PowerActions::recorded().isEmpty());
        QVERIFY(PowerActions::kindName(3) == nullptr);
    }

    void soundPlaysOnItsThread()
    {
        const QString wav = m_dir.filePath("beep.wav");
        writeWav(wav);
        // Built with 0 the sound does not loop; the looping test passes 2.
        SoundWav sound(wav.toLocal8Bit().constData(), 0);
        QVERIFY(!sound.loop);
        sound.play();
        QTRY_COMPARE_WITH_TIMEOUT(sound.playsStarted(), 1, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(sound.status(), int(QSoundEffect::Ready), 5000);
        QVERIFY(sound.isRunning());

        // A second play while the first is running starts nothing, so the count stays at 1.
        sound.play(); // still running: nothing
        QTest::qWait(50);
        QCOMPARE(sound.playsStarted(), 1);

        sound.stop();
        QVERIFY(!sound.isRunning());
        // After stop, play starts a new playback and the count reaches 2.
        sound.play(); // starts again from the beginning
        QTRY_COMPARE_WITH_TIMEOUT(sound.playsStarted(), 2, 5000);
        QVERIFY(sound.isRunning());
    }

    void loopingSoundEndsWithItsObject()
    {
        const QString wav = m_dir.filePath("loop.wav");
        writeWav(wav);
        auto sound = std::make_unique<SoundWav>(wav.toLocal8Bit().constData(), 2);
        QVERIFY(sound->loop);
        sound->play();
        QTRY_COMPARE_WITH_TIMEOUT(sound->playsStarted(), 1, 5000);
        QTest::qWait(100);
        QVERIFY(sound->isRunning());
        QElapsedTimer clock;
        clock.start();
        // Destroying a looping sound must end its playback thread within a second.
        sound.reset();
        QVERIFY(clock.elapsed() < 1000);
    }

    void missingFilePlaysNothing()
    {
        // A 200-character path keeps its first 127, which name no file.
        const QString dir = m_dir.path() + '/';
        QByteArray longPath = dir.toLocal8Bit();
        // Pads the directory path to 200 bytes with a made-up file name.
        longPath += QByteArray(200 - longPath.size(), 'w');
        SoundWav sound(longPath.constData(), 0);
        QCOMPARE(std::strlen(sound.path), size_t(127));
        QCOMPARE(QByteArray(sound.path), longPath.left(127));
        sound.play();
        QVERIFY(sound.wait(5000));
        QCOMPARE(sound.playsStarted(), 0);
        QCOMPARE(sound.status(), int(QSoundEffect::Null));

        // A null path gives an empty string, and play still lets the thread end.
        SoundWav none(nullptr, 0);
        QCOMPARE(none.path[0], '\0');
        none.play();
        QVERIFY(none.wait(5000));
    }

    void fileThatIsNoWavStillStopsPromptly()
    {
        const QString bad = m_dir.filePath("notes.wav");
        QFile file(bad);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("this is not a sound\n");
        file.close();

        // A file that is no WAV still counts as a started play, and stop must return quickly.
        SoundWav sound(bad.toLocal8Bit().constData(), 1);
        sound.play();
        QTRY_COMPARE_WITH_TIMEOUT(sound.playsStarted(), 1, 5000);
        QElapsedTimer clock;
        clock.start();
        sound.stop();
        QVERIFY(clock.elapsed() < 1000);
        QVERIFY(!sound.isRunning());
    }

    void stopRightAfterPlay()
    {
        const QString wav = m_dir.filePath("quick.wav");
        writeWav(wav);
        SoundWav sound(wav.toLocal8Bit().constData(), 1);
        for (int i = 0; i < 5; ++i) {
            sound.play();
            // Repeated five times so a stop that races the thread's start is exercised.
            sound.stop(); // may land before the thread reaches its event loop
            QVERIFY(!sound.isRunning());
        }
    }
};

QTEST_GUILESS_MAIN(TestOsTools)
#include "tst_ostools.moc"
