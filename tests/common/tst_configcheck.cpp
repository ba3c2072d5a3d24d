// Settings a user got wrong, read by the key's owner: what the owner uses and
// the one line that says so.
#include "common/Config.h"
#include "common/ConfigCheck.h"
#include "common/Logger.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class TstConfigCheck : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    // Writes one key=value under [General] into a file named after the current data row, replacing
    // earlier content, and sets Config's file name to it, so each row reads only its own setting.
    void store(const QString &key, const QByteArray &value)
    {
        QFile ini(m_dir.filePath(QStringLiteral("%1.ini").arg(QTest::currentDataTag())));
        QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The value is written as raw bytes, so rows can hold quotes, blanks or non-numbers
        // exactly as a user would type them.
        ini.write("[General]\n" + key.toUtf8() + "=" + value + "\n");
        Config::instance()->fileName = ini.fileName();
    }

    // The messages of the WARN lines written meanwhile.
    static QStringList warnings(const QSignalSpy &spy)
    {
        QStringList out;
        for (const QList<QVariant> &line : spy) {
            const QString text = line.first().toString();
            // The tag "[WARN ] " is 8 characters long, so mid(tag + 8) keeps only the message
            // after it; lines without the tag are skipped.
            const qsizetype tag = text.indexOf(QStringLiteral("[WARN ] "));
            if (tag >= 0)
                out << text.mid(tag + 8).trimmed();
        }
        return out;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // With the level at All no WARN line is filtered out; loggerLevel restores All after each
        // of its rows.
        Logger::instance()->level = Logger::All;
    }

    // Fallbacks per reader: 5801 for the listening port, 6801 for the host port, and 1 for the
    // events key, which is read through number with the range 0 to 65535.
    void values_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("value");   // as the file holds it
        QTest::addColumn<int>("used");
        QTest::addColumn<QString>("said");       // the WARN line; empty: none

        const QString tcp = QStringLiteral("DevServerNetTcp.BindPort");
        const QString host = QStringLiteral("NetTcpVarClient.HostPort");
        const QString events = QStringLiteral("DevDriver.EventsMsecs");
        // For example, line(tcp, "abc", 5801) gives: Owner, setting DevServerNetTcp.BindPort =
        // "abc" is not valid, using 5801.
        const auto line = [](const QString &key, const char *value, int used) {
            return QStringLiteral("Owner, setting %1 = \"%2\" is not valid, using %3.").arg(key, QLatin1String(value)).arg(used);
        };
        QTest::newRow("port abc") << tcp << QByteArray("abc") << 5801 << line(tcp, "abc", 5801);
        QTest::newRow("port 99999") << tcp << QByteArray("99999") << 5801 << line(tcp, "99999", 5801);
        QTest::newRow("port -5") << tcp << QByteArray("-5") << 5801 << line(tcp, "-5", 5801);
        QTest::newRow("port empty") << tcp << QByteArray("") << 5801 << line(tcp, "", 5801);
        QTest::newRow("port 1.5") << tcp << QByteArray("1.5") << 5801 << line(tcp, "1.5", 5801);
        // Zero is taken silently for a listening port, while "host port 0" below expects the
        // host-port reader to reject it.
        QTest::newRow("port 0 (any free one)") << tcp << QByteArray("0") << 0 << QString();
        QTest::newRow("port 65535") << tcp << QByteArray("65535") << 65535 << QString();
        // Blanks around a number are not an error: "  7000 " is used as 7000 with nothing said.
        QTest::newRow("port in blanks") << tcp << QByteArray("  7000 ") << 7000 << QString();
        QTest::newRow("host port xyz") << host << QByteArray("xyz") << 6801 << line(host, "xyz", 6801);
        QTest::newRow("host port 70000") << host << QByteArray("70000") << 6801 << line(host, "70000", 6801);
        QTest::newRow("host port 0") << host << QByteArray("0") << 6801 << line(host, "0", 6801);
        QTest::newRow("host port 6802") << host << QByteArray("6802") << 6802 << QString();
        // 99999999999 exceeds both 65535 and a 32-bit int; the row expects the fallback 1.
        QTest::newRow("events 99999999999") << events << QByteArray("99999999999") << 1
                                            << line(events, "99999999999", 1);
        QTest::newRow("events -1") << events << QByteArray("-1") << 1 << line(events, "-1", 1);
        QTest::newRow("events 0") << events << QByteArray("0") << 0 << QString();
        QTest::newRow("events 20") << events << QByteArray("20") << 20 << QString();
        // The file holds the value in double quotes; the expected message shows it without them,
        // with the backslash sequence as plain text.
        QTest::newRow("escape in the value") << events << QByteArray("\"\\x1b[2J\"") << 1
                                             << line(events, "\\x1b[2J", 1);
    }

    void values()
    {
        QFETCH(QString, key);
        QFETCH(QByteArray, value);
        QFETCH(int, used);
        QFETCH(QString, said);
        store(key, value);
        // The spy starts after store, so only lines written by the reads below are counted.
        QSignalSpy log(Logger::instance(), &Logger::signalOnLogAppend);
        const QString owner = QStringLiteral("Owner");
        int got = -1;
        if (key == QLatin1String("DevServerNetTcp.BindPort"))
            got = ConfigCheck::listenPort(owner, key, 5801);
        else if (key == QLatin1String("NetTcpVarClient.HostPort"))
            got = ConfigCheck::hostPort(owner, key, 6801);
        else
            got = ConfigCheck::number(owner, key, 1, 0, 65535);
        QCOMPARE(got, used);
        QCOMPARE(warnings(log), said.isEmpty() ? QStringList() : QStringList{said});
        // Said once, however often the key is read; the user's value stays.
        ConfigCheck::number(owner, key, 1, 0, 65535);
        // Both reads share one spy, so a size of at most one means the second read, through number
        // with the same bounds for every key, added no line.
        QVERIFY(warnings(log).size() <= 1);
        QFile ini(Config::instance()->fileName);
        QVERIFY(ini.open(QIODevice::ReadOnly));
        // The search is for the exact bytes store wrote: key, "=", value and a line end.
        QVERIFY(ini.readAll().contains(key.toUtf8() + "=" + value + "\n"));
    }

    void addresses_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("used");   // empty: no address
        // Non-addresses, a host name among them, expect a null address, compared as an empty
        // string; valid IPv4 and IPv6 values come back unchanged.
        QTest::newRow("999.1.1.1") << QByteArray("999.1.1.1") << QString();
        QTest::newRow("name") << QByteArray("board-host") << QString();
        QTest::newRow("empty") << QByteArray("") << QString();
        QTest::newRow("loopback") << QByteArray("127.0.0.1") << QStringLiteral("127.0.0.1");
        QTest::newRow("every interface") << QByteArray("0.0.0.0") << QStringLiteral("0.0.0.0");
        QTest::newRow("ipv6") << QByteArray("::1") << QStringLiteral("::1");
    }

    // An address that is none is never taken for every interface.
    void addresses()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, used);
        const QString key = QStringLiteral("DevServerNetUdp.BindAddress");
        store(key, value);
        QSignalSpy log(Logger::instance(), &Logger::signalOnLogAppend);
        // The last argument ends the warning text in place of a "using" value, as the expected
        // message shows.
        const QHostAddress address = ConfigCheck::address(QStringLiteral("Owner"), key, QStringLiteral("0.0.0.0"),
                                                          QStringLiteral("not listening"));
        QCOMPARE(address.isNull() ? QString() : address.toString(), used);
        const QStringList said = used.isEmpty()
            ? QStringList{QStringLiteral("Owner, setting %1 = \"%2\" is not valid, not listening.").arg(key, QString::fromUtf8(value))}
            : QStringList();
        QCOMPARE(warnings(log), said);
    }

    void useFile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("port");       // as read after the file is taken
        QTest::addColumn<QString>("said");   // the WARN line, %1 the file; empty: none
        const QString noKeyValue = QStringLiteral("Owner, settings file %1: line 3 is no key=value and not read, the "
                                                  "other settings are; the whole file is kept in a .bad copy before "
                                                  "it is next written.");
        QByteArray manyNotes = "NetTcpVarClient.HostPort=7000\n";
        for (int i = 0; i < 12; ++i)
            manyNotes += "note\n";
        QTest::newRow("a note among keys") << QByteArray("[General]\nNetTcpVarClient.HostPort=7000\nnote\n") << 7000
                                           << noKeyValue;
        QTest::newRow("many notes")
            << manyNotes << 7000
            << QStringLiteral("Owner, settings file %1: lines 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 and 2 more are no key=value "
                              "and not read, the other settings are; the whole file is kept in a .bad copy before it "
                              "is next written.");
        // A byte order mark and CRLF line ends are not errors: the key is read and nothing is
        // said.
        QTest::newRow("byte order mark, CRLF") << QByteArray("\xEF\xBB\xBFNetTcpVarClient.HostPort=7000\r\n") << 7000
                                               << QString();
        // With no key=value line at all, the file is moved aside and defaults apply, so the port
        // is 6801; arg fills both %1 with the path.
        QTest::newRow("prose only") << QByteArray("set the port to 7000\n") << 6801
                                    << QStringLiteral("Owner, settings file %1 is not an INI file: moved aside to "
                                                      "%1.bad, defaults used.");
    }

    // The owner that takes the file says what is not read, once.
    void useFile()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, port);
        QFETCH(QString, said);
        const QString path = m_dir.filePath(QStringLiteral("use %1.ini").arg(QLatin1String(QTest::currentDataTag())));
        QFile ini(path);
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(bytes);
        ini.close();
        QSignalSpy log(Logger::instance(), &Logger::signalOnLogAppend);
        ConfigCheck::useFile(QStringLiteral("Owner"), path);
        // 6801 is getInt's default, so a row expecting it expects the key not to be read; the spy
        // also counts any line this read writes.
        QCOMPARE(Config::instance()->getInt(QStringLiteral("NetTcpVarClient.HostPort"), 6801), port);
        QCOMPARE(warnings(log), said.isEmpty() ? QStringList() : QStringList{said.arg(path)});
    }

    void loggerLevel_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("said");
        // An unknown or empty name gives Info and one warning; "Warning" and "trace", written as
        // here, are accepted silently.
        QTest::newRow("bogus") << QByteArray("bogus") << int(Logger::Info) << true;
        QTest::newRow("empty") << QByteArray("") << int(Logger::Info) << true;
        QTest::newRow("Warning") << QByteArray("Warning") << int(Logger::Warning) << false;
        QTest::newRow("trace") << QByteArray("trace") << int(Logger::Trace) << false;
    }

    // A level that names none is "info", not the most verbose level the
    // program starts with.
    void loggerLevel()
    {
        QFETCH(QByteArray, value);
        QFETCH(int, level);
        QFETCH(bool, said);
        store(QStringLiteral("Logger.Level"), value);
        Logger *log = Logger::instance();
        // Starting from All makes a level left unchanged fail the comparison with Info.
        log->level = Logger::All;
        QSignalSpy lines(log, &Logger::signalOnLogAppend);
        ConfigCheck::loggerLevel(QStringLiteral("VeService"));
        QCOMPARE(log->level.load(), level);
        const QStringList expected = {QStringLiteral(
            "VeService, setting Logger.Level = \"%1\" is not valid, using \"info\".").arg(QString::fromUtf8(value))};
        QCOMPARE(warnings(lines), said ? expected : QStringList());
        // Restore All so later tests see every level again.
        log->level = Logger::All;
    }
};

QTEST_GUILESS_MAIN(TstConfigCheck)
#include "tst_configcheck.moc"
