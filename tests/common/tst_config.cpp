#include "common/Config.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <vector>

class TestConfig : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_file;

    QString fileText() const
    {
        QFile file(m_file);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    void writeFileText(const QByteArray &text) const
    {
        QFile file(m_file);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

private slots:
    void initTestCase() { QCOMPARE(Config::instance()->fileName, QString("config.ini")); }

    void init()
    {
        m_file = m_dir.filePath(QStringLiteral("%1.ini").arg(QTest::currentTestFunction()));
        QFile::remove(m_file);
        Config::instance()->fileName = m_file;
    }

    void missingKeyWritesItsDefault()
    {
        Config *config = Config::instance();
        QCOMPARE(config->getInt("NetTcpVarClient.HostPort", 6801), 6801);
        QVERIFY(QFile::exists(m_file));
        QVERIFY(fileText().contains("NetTcpVarClient.HostPort=6801"));

        // The file lists every key read, each with its default.
        QCOMPARE(config->getDouble("DevDriver.Scale", 1.5), 1.5);
        QCOMPARE(config->getString("Logger.Level", "info"), QString("info"));
        QCOMPARE(config->getString("packTest.flags.enable", "yes"), QString("yes"));
        QSettings ini(m_file, QSettings::IniFormat);
        QCOMPARE(ini.allKeys().size(), 4);
        QCOMPARE(ini.value("DevDriver.Scale").toString(), QString("1.5"));
        QCOMPARE(ini.value("Logger.Level").toString(), QString("info"));
    }

    void userValueWinsAndIsNeverRewritten()
    {
        writeFileText("[General]\nNetTcpVarClient.HostPort=7000\nLogger.Level=\nDevDriver.DelayMsecs=abc\n");
        Config *config = Config::instance();
        QCOMPARE(config->getInt("NetTcpVarClient.HostPort", 6801), 7000);
        QCOMPARE(config->getString("Logger.Level", "info"), QString()); // empty counts as present
        QCOMPARE(config->getInt("DevDriver.DelayMsecs", 10), 0);        // not a number
        QCOMPARE(config->getDouble("DevDriver.DelayMsecs", 1.0), 0.0);
        const QString text = fileText();
        QVERIFY(text.contains("NetTcpVarClient.HostPort=7000"));
        QVERIFY(text.contains("DevDriver.DelayMsecs=abc"));
        QVERIFY(!text.contains("info"));
    }

    void valuesRoundTripWithoutCache()
    {
        Config *config = Config::instance();
        QCOMPARE(config->getInt("A.Int", 1), 1);
        config->setInt("A.Int", -42);
        QCOMPARE(config->getInt("A.Int", 1), -42);
        config->setDouble("A.Double", 0.125);
        QCOMPARE(config->getDouble("A.Double", 9.0), 0.125);
        const QString text = QString::fromUtf8("C:/Users/é ü, \"quoted\" = ; #x");
        config->setString("A.Text", text);
        QCOMPARE(config->getString("A.Text", QString()), text);

        // A change made in the file by someone else is seen by the next read.
        QSettings(m_file, QSettings::IniFormat).setValue("A.Int", 5);
        QCOMPARE(config->getInt("A.Int", 1), 5);
    }

    void typedListIsReadAsText()
    {
        writeFileText("[General]\nLuaWidgetEditor.DirectoryWork=a, b\n");
        QCOMPARE(Config::instance()->getString("LuaWidgetEditor.DirectoryWork", "x"), QString("a, b"));
    }

    void emptyKeyTouchesNothing()
    {
        writeFileText("[General]\nKept.Key=1\n");
        Config *config = Config::instance();
        QCOMPARE(config->getInt(QString(), 12), 12);
        config->setInt(QString(), 13);
        QCOMPARE(fileText(), QString("[General]\nKept.Key=1\n"));
    }

    void unwritableFileStillGivesDefaults()
    {
        // A folder in place of the file: nothing can be written, reads still work.
        QVERIFY(QDir().mkpath(m_file));
        Config *config = Config::instance();
        QCOMPARE(config->getInt("X.Y", 3), 3);
        QCOMPARE(config->getString("X.Z", "t"), QString("t"));
        QVERIFY(QFileInfo(m_file).isDir());
    }

    void threadsReadingTogetherLoseNoDefault()
    {
        constexpr int threads = 6;
        constexpr int keysEach = 40;
        std::vector<QThread *> workers;
        for (int t = 0; t < threads; ++t) {
            workers.push_back(QThread::create([t] {
                for (int k = 0; k < keysEach; ++k)
                    Config::instance()->getInt(QStringLiteral("Board%1.Key%2").arg(t).arg(k), t * 1000 + k);
            }));
            workers.back()->start();
        }
        for (QThread *worker : workers) {
            QVERIFY(worker->wait(30000));
            delete worker;
        }
        QSettings ini(m_file, QSettings::IniFormat);
        QCOMPARE(ini.allKeys().size(), threads * keysEach);
        QCOMPARE(ini.value("Board5.Key39").toInt(), 5039);
    }

    void defaultFileIsInTheWorkingFolder()
    {
        QTemporaryDir work;
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(work.path()));
        Config::instance()->fileName = QStringLiteral("config.ini");
        Config::instance()->setString("Default.Path", "here");
        QCOMPARE(Config::instance()->getString("Default.Path", QString()), QString("here"));
        QVERIFY(QFile::exists(work.filePath("config.ini")));
        QDir::setCurrent(previous);
    }
};

QTEST_GUILESS_MAIN(TestConfig)
#include "tst_config.moc"
