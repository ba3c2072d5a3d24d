#include "common/Config.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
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
    void writeFileText(const QByteArray &text) const { writeFile(m_file, text); }
    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    static QByteArray readFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void initTestCase() { QCOMPARE(Config::instance()->fileName, QString("config.ini")); }

    void init()
    {
        // A file of its own for each row, so that no row meets another's .bad copies.
        const QString name = QStringLiteral("%1 %2").arg(QLatin1String(QTest::currentTestFunction()),
                                                         QLatin1String(QTest::currentDataTag()));
        m_file = m_dir.filePath(name.trimmed() + QStringLiteral(".ini"));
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

    void fileOfAnotherKindIsNeverWrittenOver_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QByteArray noise;
        QRandomGenerator random(35);
        for (int i = 0; i < 2048; ++i)
            noise.append(char(random.bounded(256)));
        QTest::newRow("json") << QByteArray("{\n  \"Logger.Level\": \"info\"\n}\n");
        QTest::newRow("prose only") << QByteArray("[General]\nremember to set the port\nLogger.Level: info\n");
        QTest::newRow("xml") << QByteArray("<config>\n  <port>5801</port>\n</config>\n");
        QTest::newRow("random bytes") << noise;
        QTest::newRow("nul inside") << QByteArray("[General]\nA=1\n\0\0B=2\n", 20);
    }

    // Reads give the defaults and store nothing; the first write moves the
    // user's file aside, byte for byte, and starts a new one.
    void fileOfAnotherKindIsNeverWrittenOver()
    {
        QFETCH(QByteArray, bytes);
        QFile::remove(m_file + ".bad");
        writeFileText(bytes);
        Config *config = Config::instance();
        QVERIFY(!config->isReadable());
        QCOMPARE(config->getInt("Kept.Int", 7), 7);
        QCOMPARE(config->getString("Logger.Level", "warning"), QString("warning"));
        QFile same(m_file);
        QVERIFY(same.open(QIODevice::ReadOnly));
        QCOMPARE(same.readAll(), bytes);
        same.close();

        config->setInt("Kept.Int", 9);
        QFile bad(m_file + ".bad");
        QVERIFY(bad.open(QIODevice::ReadOnly));
        QCOMPARE(bad.readAll(), bytes);
        QVERIFY(config->isReadable());
        QCOMPARE(config->getInt("Kept.Int", 7), 9);
        QCOMPARE(QSettings(m_file, QSettings::IniFormat).allKeys(), QStringList{"Kept.Int"});
        QVERIFY(config->moveAsideIfUnreadable().isEmpty());
    }

    void unreadableFileMovedAsideUnderAFreeName()
    {
        writeFileText("[General]\nA=1\n");
        writeFile(m_file + ".bad", "older");
        writeFileText("not an ini file\n");
        QCOMPARE(Config::instance()->moveAsideIfUnreadable(), m_file + " (2).bad");
        QVERIFY(!QFile::exists(m_file));
        QCOMPARE(readFile(m_file + ".bad"), QByteArray("older"));
        QCOMPARE(readFile(m_file + " (2).bad"), QByteArray("not an ini file\n"));
    }

    void strayLinesAmongKeys_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QList<int>>("unread");
        QTest::newRow("a note among good keys")
            << QByteArray("[General]\nNetTcpVarClient.HostPort=7000\nremember to set the port\nLogger.Level=warning\n")
            << QList<int>{3};
        QTest::newRow("a bare key")
            << QByteArray("NetTcpVarClient.HostPort=7000\nVarServer.BindAddress\nLogger.Level=warning\n") << QList<int>{2};
        QTest::newRow("open section")
            << QByteArray("[General\nNetTcpVarClient.HostPort=7000\nLogger.Level=warning\n") << QList<int>{1};
        QTest::newRow("byte order mark, a note")
            << QByteArray("\xEF\xBB\xBFNetTcpVarClient.HostPort=7000\nnote\nLogger.Level=warning\n") << QList<int>{2};
        QTest::newRow("CRLF, notes")
            << QByteArray("[General]\r\nNetTcpVarClient.HostPort=7000\r\nnote\r\n\r\nLogger.Level=warning\r\nend\r")
            << QList<int>{3, 6};
        QTest::newRow("byte order mark, CRLF, no note")
            << QByteArray("\xEF\xBB\xBFNetTcpVarClient.HostPort=7000\r\nLogger.Level=warning\r\n") << QList<int>{};
    }

    // The user's keys stay in use. The first write drops the lines QSettings
    // does not read, so it copies the whole file aside first, once.
    void strayLinesAmongKeys()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QList<int>, unread);
        const QString bad = m_file + ".bad";
        writeFileText(bytes);
        Config *config = Config::instance();
        QVERIFY(config->isReadable());
        QCOMPARE(config->unreadLines(), unread);
        QCOMPARE(config->getInt("NetTcpVarClient.HostPort", 6801), 7000);
        QCOMPARE(config->getString("Logger.Level", "info"), QString("warning"));
        QCOMPARE(readFile(m_file), bytes);

        // A default stored, then a value set.
        QCOMPARE(config->getString("VarServer.BindAddress", "127.0.0.1"), QString("127.0.0.1"));
        config->setInt("DevDriver.DelayMsecs", 20);
        QCOMPARE(QFile::exists(bad), !unread.isEmpty());
        if (!unread.isEmpty())
            QCOMPARE(readFile(bad), bytes);
        QVERIFY(!QFile::exists(m_file + " (2).bad"));
        QVERIFY(config->unreadLines().isEmpty());
        const QSettings ini(m_file, QSettings::IniFormat);
        QCOMPARE(ini.allKeys().size(), 4);
        QCOMPARE(ini.value("NetTcpVarClient.HostPort").toInt(), 7000);
        QCOMPARE(ini.value("Logger.Level").toString(), QString("warning"));
        QCOMPARE(ini.value("VarServer.BindAddress").toString(), QString("127.0.0.1"));
        QCOMPARE(ini.value("DevDriver.DelayMsecs").toInt(), 20);
    }

    void strayLinesCopiedUnderAFreeName()
    {
        writeFile(m_file + ".bad", "older");
        writeFileText("A=1\nnote\n");
        Config *config = Config::instance();
        config->setInt("B", 2);
        config->setInt("C", 3);
        QCOMPARE(config->getInt("A", 0), 1);
        QCOMPARE(readFile(m_file + ".bad"), QByteArray("older"));
        QCOMPARE(readFile(m_file + " (2).bad"), QByteArray("A=1\nnote\n"));
        QVERIFY(!QFile::exists(m_file + " (3).bad"));
    }

    void iniFilesAsPeopleWriteThem_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("comments") << QByteArray("# port\n; level\n[General]\nA.Key=4\n");
        QTest::newRow("no section") << QByteArray("A.Key=4\n");
        QTest::newRow("byte order mark, CRLF") << QByteArray("\xEF\xBB\xBF[General]\r\nA.Key=4\r\n\r\n");
        QTest::newRow("tabs, blanks, empty value") << QByteArray("\t[General]  \n  A.Key =\t4\nB=\n   \n");
        QTest::newRow("continued line") << QByteArray("[General]\nLong=one \\\n two\nA.Key=4\n");
        QTest::newRow("empty") << QByteArray();
    }

    void iniFilesAsPeopleWriteThem()
    {
        QFETCH(QByteArray, bytes);
        writeFileText(bytes);
        Config *config = Config::instance();
        QVERIFY(config->isReadable());
        QVERIFY(config->moveAsideIfUnreadable().isEmpty());
        QCOMPARE(config->getInt("A.Key", 4), 4);
        QVERIFY(QFile::exists(m_file));
    }

    void threadsReadingTogetherLoseNoDefault_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("new file") << QByteArray();
        QTest::newRow("a note among keys") << QByteArray("User.Key=1\nnote\n");
    }

    // The file is copied aside once, however many threads store defaults together.
    void threadsReadingTogetherLoseNoDefault()
    {
        QFETCH(QByteArray, bytes);
        if (!bytes.isEmpty())
            writeFileText(bytes);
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
        QCOMPARE(ini.allKeys().size(), threads * keysEach + (bytes.isEmpty() ? 0 : 1));
        QCOMPARE(ini.value("Board5.Key39").toInt(), 5039);
        QCOMPARE(QFile::exists(m_file + ".bad"), !bytes.isEmpty());
        QVERIFY(!QFile::exists(m_file + " (2).bad"));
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
