/*
 * Exercises a key-value store kept as a JSON object file. In encoded mode, the default, each key
 * holds an object with the text's UTF-8 bytes as lower-case hex in "value" and a 32-character
 * lower-case MD5 hex "signature". That signature is taken over the text between marker tags. An
 * entry that fails either check reads as empty, while other keys stay readable. When the existing
 * file cannot be parsed, save first moves it to a free .bad name, which movedAside reports; init
 * gives each run its own file.
 */
#include "common/JsonStore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Returns empty bytes when the file cannot be opened, so a missing file compares equal to an empty
// one.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace

class TestJsonStore : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_file;

    QJsonObject fileObject() const { return QJsonDocument::fromJson(readFile(m_file)).object(); }

private slots:
    void init()
    {
        // init runs before every test function and every data row, so the counter gives each run a
        // file name of its own.
        static int run = 0;
        m_file = m_dir.filePath(QStringLiteral("%1-%2.json").arg(QTest::currentTestFunction()).arg(++run));
    }

    void encodedValuesRoundTrip()
    {
        JsonStore store;
        QVERIFY(store.encoded);
        store.fileName = m_file;
        store.setValue("k", "abc");
        // The script mixes non-ASCII letters, CRLF, a tab and quotes, and must read back
        // unchanged.
        const QString script = QString::fromUtf8("-- é\r\nfunction f() return \"ü\" end\n\t");
        store.setValue("{b-uuid}", script);
        QVERIFY(store.save());
        QVERIFY(store.movedAside().isEmpty());

        const QJsonObject entry = fileObject().value("k").toObject();
        QCOMPARE(entry.value("value").toString(), QString("616263"));
        const QString signature = entry.value("signature").toString();
        QCOMPARE(signature.size(), 32);
        QCOMPARE(signature, signature.toLower());
        QVERIFY(readFile(m_file).contains("\n    \"k\": {")); // indented four blanks

        JsonStore again;
        again.fileName = m_file;
        QVERIFY(again.load());
        QCOMPARE(again.getValue("k"), QString("abc"));
        QCOMPARE(again.getValue("{b-uuid}"), script);
        QCOMPARE(again.getValue("missing"), QString());
        QCOMPARE(again.keys(), QStringList({"k", "{b-uuid}"}));
    }

    void plainModeAndModesDoNotMix()
    {
        JsonStore plain;
        plain.encoded = false;
        plain.setValue("p", "text");
        QCOMPARE(plain.getValue("p"), QString("text"));
        plain.encoded = true;
        // An entry written in one mode reads as empty in the other, in both directions.
        QCOMPARE(plain.getValue("p"), QString());
        plain.setValue("e", "text");
        plain.encoded = false;
        QCOMPARE(plain.getValue("e"), QString());
    }

    // A text changed outside the program reads as empty, and only that key.
    void tamperedTextReadsEmpty_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<bool>("readable");
        // Each row edits only entry "a", in its "value" or "signature"; "b" must stay readable and
        // "a" must remain among the keys.
        QTest::newRow("value digit") << "value" << "616264" << false;
        QTest::newRow("value upper case") << "value" << "6A6263" << false;
        QTest::newRow("same value in upper case") << "value" << "" << true;
        QTest::newRow("value not hex") << "value" << "61zz6263" << false;
        QTest::newRow("value odd length") << "value" << "61626" << false;
        QTest::newRow("signature char") << "signature" << "0" << false;
        QTest::newRow("signature upper case") << "signature" << "UPPER" << false;
    }
    void tamperedTextReadsEmpty()
    {
        QFETCH(QString, member);
        QFETCH(QString, replacement);
        QFETCH(bool, readable);
        JsonStore store;
        store.fileName = m_file;
        store.setValue("a", "abc");
        store.setValue("b", "abc");
        QVERIFY(store.save());

        QJsonObject root = fileObject();
        QJsonObject entry = root.value("a").toObject();
        QString text = entry.value(member).toString();
        // An empty replacement upper-cases the stored hex, which for the all-digit 616263 changes
        // nothing, so that row expects "abc"; the last branch flips the sixth signature character
        // between '0' and '1', or sets a letter there to '0'.
        if (member == "value")
            text = replacement.isEmpty() ? text.toUpper() : replacement;
        else if (replacement == "UPPER")
            text = text.toUpper();
        else
            text[5] = text[5] == '0' ? '1' : '0';
        // Upper-casing a signature made only of digits leaves it as it was, so such a row has
        // nothing to check and is skipped.
        if (text == entry.value(member).toString() && !readable)
            QSKIP("the signature has no letter to change");
        entry.insert(member, text);
        root.insert("a", entry);
        writeFile(m_file, QJsonDocument(root).toJson());

        JsonStore reader;
        reader.fileName = m_file;
        QVERIFY(reader.load());
        QCOMPARE(reader.getValue("a"), readable ? QString("abc") : QString());
        QCOMPARE(reader.getValue("b"), QString("abc"));
        QVERIFY(reader.keys().contains("a")); // the entry stays
    }

    void malformedEntriesReadEmpty()
    {
        // n is a number, s a string, m lacks a signature, t's value is not a string and z's
        // signature does not match; each reads as empty.
        writeFile(m_file, "{\"n\": 5, \"s\": \"x\", \"m\": {\"value\": \"616263\"},"
                          " \"t\": {\"value\": 616263, \"signature\": \"x\"},"
                          " \"z\": {\"value\": \"00\", \"signature\": \"x\"}}");
        JsonStore store;
        store.fileName = m_file;
        QVERIFY(store.load());
        for (const char *key : {"n", "s", "m", "t", "z"})
            QCOMPARE(store.getValue(key), QString());

        // Only entry objects are removed.
        store.remove("n");
        store.remove("m");
        QCOMPARE(store.keys(), QStringList({"n", "s", "t", "z"}));
    }

    void textStopsAtNul()
    {
        // A value whose bytes hold a NUL: the text is what comes before it.
        const QByteArray marked = QByteArray("<velmora-text>") + "ab" + "</velmora-text>";
        const QString signature = QCryptographicHash::hash(marked, QCryptographicHash::Md5).toHex();
        // The signature is made over "ab" alone, inside the marker tags, and the read stops at the
        // NUL in the stored bytes.
        writeFile(m_file, QStringLiteral(R"({"k": {"value": "61620063", "signature": "%1"}})").arg(signature).toUtf8());
        JsonStore store;
        store.fileName = m_file;
        QVERIFY(store.load());
        QCOMPARE(store.getValue("k"), QString("ab"));
    }

    // A file that does not parse, or whose root is no object, is kept; the next
    // save moves it aside first and never writes over it.
    void badFileIsKept_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("truncated") << QByteArray("{\"k\": {\"value\": \"61");
        QTest::newRow("array root") << QByteArray(R"([{"value": "616263"}])");
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe garbage", 11);
    }
    void badFileIsKept()
    {
        QFETCH(QByteArray, content);
        writeFile(m_file, content);
        JsonStore store;
        store.fileName = m_file;
        store.setValue("held", "before");
        QVERIFY(!store.load());
        QVERIFY(!store.errorString().isEmpty());
        QCOMPARE(store.getValue("held"), QString("before")); // entries unchanged
        QCOMPARE(readFile(m_file), content);

        store.setValue("new", "after");
        QVERIFY(store.save());
        // Before writing, save moves the unparsable file to the name plus .bad and reports that
        // path; the reload then confirms the new file parses.
        QCOMPARE(store.movedAside(), m_file + ".bad");
        QCOMPARE(readFile(m_file + ".bad"), content);
        QVERIFY(store.load());
        QCOMPARE(store.getValue("new"), QString("after"));

        // Damaged again: the next name is taken, the first .bad stays.
        writeFile(m_file, content + "x");
        QVERIFY(store.save());
        QCOMPARE(store.movedAside(), m_file + " (2).bad");
        QCOMPARE(readFile(m_file + " (2).bad"), content + "x");
        QCOMPARE(readFile(m_file + ".bad"), content);

        // A good file is simply replaced.
        QVERIFY(store.save());
        // movedAside reflects only the latest save and is empty when nothing needed moving.
        QVERIFY(store.movedAside().isEmpty());
        QVERIFY(!QFile::exists(m_file + " (3).bad"));
    }

    void missingAndUnwritablePaths()
    {
        JsonStore store;
        store.fileName = m_dir.filePath("absent.json");
        store.setValue("k", "v");
        // A missing file fails load but keeps the entries already held in memory.
        QVERIFY(!store.load());
        QCOMPARE(store.getValue("k"), QString("v"));

        // A folder that does not exist: nothing written.
        store.fileName = m_dir.filePath("no/such/folder.json");
        QVERIFY(!store.save());
        // save creates no folders, so even the first missing folder is still absent.
        QVERIFY(!QDir(m_dir.filePath("no")).exists());

        // A folder in the file's place is neither read, moved nor replaced.
        store.fileName = m_dir.filePath("folder.json");
        QVERIFY(QDir().mkpath(store.fileName));
        QVERIFY(!store.load());
        QVERIFY(!store.save());
        QVERIFY(QFileInfo(store.fileName).isDir());

        store.fileName.clear();
        QVERIFY(!store.load());
        QVERIFY(!store.save());
    }

    void exportValue()
    {
        JsonStore store;
        const QString script = QString::fromUtf8("print('é')\n");
        store.setValue("s", script);
        // An empty text reads back as empty, and exportValue refuses it just as it refuses a
        // missing key.
        store.setValue("empty", QString());
        QCOMPARE(store.getValue("empty"), QString());

        const QString out = m_dir.filePath("export.lua");
        QVERIFY(store.exportValue("s", out));
        // The exported file holds the plain text as UTF-8, without hex or signature.
        QCOMPARE(readFile(out), script.toUtf8());

        const QString untouched = m_dir.filePath("untouched.lua");
        QVERIFY(!store.exportValue("empty", untouched));
        QVERIFY(!store.exportValue("missing", untouched));
        QVERIFY(!QFile::exists(untouched));
        QVERIFY(!store.exportValue("s", QString()));
        QVERIFY(!store.exportValue("s", m_dir.filePath("no/such/x.lua")));
    }
};

QTEST_GUILESS_MAIN(TestJsonStore)
#include "tst_jsonstore.moc"
