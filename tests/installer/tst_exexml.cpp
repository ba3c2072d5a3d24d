// The add-on launch list EXE.xml: check, add and remove of one add-on's entry.
#include "installer/ExeXml.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Installer;

namespace {

// Every test adds, checks and removes this one entry; names are matched exactly, as the cases
// below show.
const QString Name = QStringLiteral("Velmora Plugin for Lockheed Martin Prepar3D v5");
const QString Program = QStringLiteral("C:/Velmora/1.0/win64/VePluginP3D5.exe");

// Every LF becomes CRLF; the argument is taken by value so the caller's bytes stay as they are.
QByteArray crlf(QByteArray text)
{
    return text.replace("\n", "\r\n");
}

// A list as a simulator writes it, with two add-ons of others and a comment.
const QByteArray Foreign = crlf(
    "<?xml version=\"1.0\" encoding=\"Windows-1252\"?>\n"
    "<SimBase.Document Type=\"Launch\" version=\"1,0\">\n"
    "  <Descr>Launch</Descr>\n"
    "  <Filename>EXE.xml</Filename>\n"
    "  <!-- added by the weather program -->\n"
    "  <Launch.Addon>\n"
    "    <Name>Weather</Name>\n"
    "    <Path>C:\\Weather\\wx.exe</Path>\n"
    "  </Launch.Addon>\n"
    "  <Launch.Addon>\n"
    "    <Name>Caf\xe9 Tools</Name>\n"
    "    <Disabled>True</Disabled>\n"
    "    <Path>C:\\Tools\\t.exe</Path>\n"
    "  </Launch.Addon>\n"
    "</SimBase.Document>\n");

// One Launch.Addon with a Name and a Path, indented and LF-ended; document later turns the line
// ends into CRLF.
QByteArray addon(const QString &name, const QString &path = Program)
{
    return QStringLiteral("  <Launch.Addon>\n    <Name>%1</Name>\n    <Path>%2</Path>\n  </Launch.Addon>\n")
        .arg(name, path)
        .toUtf8();
}

// Wraps the children in a utf-8 declaration and the root element, then converts the whole text, so
// entries built by addon end up with CRLF too.
QByteArray document(const QByteArray &children)
{
    return crlf("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<SimBase.Document Type=\"Launch\" version=\"1,0\">\n"
                + children + "</SimBase.Document>\n");
}

// Lists each Launch.Addon's Name text in document order; bytes that do not parse give an empty
// list.
QStringList addonNames(const QByteArray &bytes)
{
    QDomDocument doc;
    doc.setContent(bytes);
    QStringList out;
    const QDomNodeList addons = doc.elementsByTagName(QStringLiteral("Launch.Addon"));
    for (int i = 0; i < addons.size(); ++i)
        out << addons.item(i).firstChildElement(QStringLiteral("Name")).text();
    return out;
}

} // namespace

// All tests share one EXE.xml in one temporary folder; cleanup deletes it after each test and each
// data row.
class TstExeXml : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QString path(const QString &name = QStringLiteral("EXE.xml")) const { return m_dir.filePath(name); }
    // A failed QVERIFY returns from this helper only; the failure is still recorded against the
    // calling test.
    void write(const QByteArray &bytes) const
    {
        QFile out(path());
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
    }
    QByteArray read() const
    {
        QFile in(path());
        // The marker keeps a missing file from ever comparing equal to expected bytes or to empty
        // ones.
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("<missing>");
    }

private slots:
    void cleanup() { QFile::remove(path()); }

    void templateText()
    {
        const QByteArray text(ExeXmlTemplate);
        // 244 bytes as stored and 250 after crlf: six line feeds, none of them at the end.
        QCOMPARE(text.size(), 244);
        QCOMPARE(crlf(text).size(), 250);
        QVERIFY(!text.endsWith('\n'));
    }

    void addOnMissingFileWritesTemplateAndOneEntry()
    {
        QString error;
        // Adding to a missing file creates it, and the error stays empty on success.
        QVERIFY(updateExeXml(path(), Name, Program, ExeXmlAdd, &error));
        QVERIFY(error.isEmpty());
        // The whole file: a single-quoted declaration, four-space indents, the new entry's fields
        // in this order, and CRLF on every line including the last.
        QCOMPARE(read(), crlf("<?xml version='1.0' encoding='utf-8'?>\n"
                              "<SimBase.Document Type=\"Launch\" version=\"1,0\">\n"
                              "    <Descr>Launch</Descr>\n"
                              "    <Filename>exe.xml</Filename>\n"
                              "    <Disabled>False</Disabled>\n"
                              "    <Launch.ManualLoad>False</Launch.ManualLoad>\n"
                              "    <Launch.Addon>\n"
                              "        <Disabled>False</Disabled>\n"
                              "        <ManualLoad>False</ManualLoad>\n"
                              "        <Name>Velmora Plugin for Lockheed Martin Prepar3D v5</Name>\n"
                              "        <Path>C:/Velmora/1.0/win64/VePluginP3D5.exe</Path>\n"
                              "        <CommandLine></CommandLine>\n"
                              "        <NewConsole>False</NewConsole>\n"
                              "    </Launch.Addon>\n"
                              "</SimBase.Document>\n"));
        // Check finds the entry the add just wrote.
        QVERIFY(updateExeXml(path(), Name, Program, ExeXmlCheck));
    }

    void missingFileOrFolder()
    {
        const QString inMissingFolder = m_dir.filePath(QStringLiteral("missing/EXE.xml"));
        QString error;
        // Add makes no missing folder: it returns false with an error and leaves the folder
        // absent.
        QVERIFY(!updateExeXml(inMissingFolder, Name, Program, ExeXmlAdd, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("missing"))));
        // Check and remove of a missing file return false with an empty error, the same answer as
        // an entry that is not there, and create nothing.
        for (int mode : {int(ExeXmlCheck), int(ExeXmlRemove)}) {
            QVERIFY(!updateExeXml(path(), Name, Program, mode, &error));
            QVERIFY(error.isEmpty());
            QVERIFY(!QFileInfo::exists(path()));
        }
        // Mode 3 returns false and creates no file.
        QVERIFY(!updateExeXml(path(), Name, Program, 3));
        QVERIFY(!QFileInfo::exists(path()));
    }

    // Each case: the file before, the mode, the result, and the file after
    // (empty: byte for byte unchanged).
    void cases_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QStringList>("after");

        // Same name but a different path: entries match by name alone, so add keeps the old path
        // and leaves the file byte for byte as it was.
        const QByteArray entry = addon(Name, QStringLiteral("D:/Old/VePluginP3D5.exe"));
        QTest::newRow("check: present") << document(entry) << int(ExeXmlCheck) << true << QStringList();
        QTest::newRow("add: present, old path kept") << document(entry) << int(ExeXmlAdd) << true << QStringList();
        QTest::newRow("remove: present") << document(addon("A") + entry + addon("B")) << int(ExeXmlRemove) << true
                                         << QStringList{"A", "B"};
        // Remove drops every matching entry, duplicates included, and keeps the others in order.
        QTest::newRow("remove: twice present") << document(entry + addon("A") + entry) << int(ExeXmlRemove) << true
                                               << QStringList{"A"};
        // Names match case-sensitively and untrimmed: a lower-case copy is not found, a copy with
        // spaces is not removed, and an upper-case copy stays while the exact name is appended
        // after it.
        QTest::newRow("check: other case") << document(addon(Name.toLower())) << int(ExeXmlCheck) << false
                                            << QStringList();
        QTest::newRow("remove: surrounding spaces") << document(addon(QLatin1Char(' ') + Name + QLatin1Char(' ')))
                                                    << int(ExeXmlRemove) << false << QStringList();
        QTest::newRow("add: other case added")
            << document(addon(Name.toUpper())) << int(ExeXmlAdd) << true << QStringList{Name.toUpper(), Name};
        // A Name directly under the root, outside any Launch.Addon: check and add report it
        // present and change nothing, yet remove returns false.
        const QByteArray stray = "  <Name>" + Name.toUtf8() + "</Name>\n";
        QTest::newRow("check: stray Name") << document(stray) << int(ExeXmlCheck) << true << QStringList();
        QTest::newRow("add: stray Name") << document(stray) << int(ExeXmlAdd) << true << QStringList();
        QTest::newRow("remove: stray Name") << document(stray) << int(ExeXmlRemove) << false << QStringList();
        // The file is in Windows-1252; addonNames decodes it, so the expected name is written in
        // UTF-8, and the new entry comes after both foreign ones.
        QTest::newRow("add: foreign entries kept in order")
            << Foreign << int(ExeXmlAdd) << true << QStringList{"Weather", QString::fromUtf8("Caf\xc3\xa9 Tools"), Name};
        // Each mode gets three inputs that do not parse; every one returns false and leaves the
        // bytes unchanged.
        for (int mode : {int(ExeXmlCheck), int(ExeXmlAdd), int(ExeXmlRemove)}) {
            QTest::addRow("mode %d: not well-formed", mode)
                << document(entry + "<Launch.Addon>") << mode << false << QStringList();
            // The explicit length keeps the leading zero bytes, which a plain string literal would
            // cut off.
            QTest::addRow("mode %d: not XML at all", mode) << QByteArray("\x00\x01garbage", 9) << mode << false
                                                           << QStringList();
            QTest::addRow("mode %d: empty file", mode) << QByteArray() << mode << false << QStringList();
        }
    }

    void cases()
    {
        QFETCH(QByteArray, before);
        QFETCH(int, mode);
        QFETCH(bool, result);
        QFETCH(QStringList, after);
        write(before);
        QCOMPARE(updateExeXml(path(), Name, Program, mode), result);
        // An empty list means byte for byte unchanged; otherwise only the names are compared, the
        // formatting being checked by the tests below.
        if (after.isEmpty())
            QCOMPARE(read(), before);
        else
            QCOMPARE(addonNames(read()), after);
    }

    void rewrittenFileKeepsItsEncodingCommentsAndWindowsLineEnds()
    {
        write(Foreign);
        QVERIFY(updateExeXml(path(), Name, Program, ExeXmlAdd));
        const QByteArray bytes = read();
        // The declaration is rewritten with single quotes but keeps the file's own encoding, and
        // the foreign name stays in that single-byte form.
        QVERIFY(bytes.startsWith("<?xml version='1.0' encoding='Windows-1252'?>\r\n"));
        QVERIFY(bytes.contains("<Name>Caf\xe9 Tools</Name>"));
        QVERIFY(bytes.contains("<!-- added by the weather program -->"));
        QVERIFY(bytes.contains("<Disabled>True</Disabled>"));
        // Every LF belongs to a CRLF.
        QCOMPARE(bytes.count("\n"), bytes.count("\r\n"));
        // Removing the added entry leaves the two foreign names in their order.
        QVERIFY(updateExeXml(path(), Name, Program, ExeXmlRemove));
        QCOMPARE(addonNames(read()), (QStringList{"Weather", QString::fromUtf8("Caf\xc3\xa9 Tools")}));
    }

    // A processing instruction, odd attribute order, escaped entities, CDATA, mixed content and an
    // empty element, all of which must survive a rewrite.
    void rewritingKeepsWhatOthersWrote()
    {
        write(document("  <?tool keep?>\n"
                       "  <Launch.Addon zeta=\"1\" alpha=\"say &quot;hi&quot;\" Mid=\"a&amp;b\">\n"
                       "    <Name>Tools &amp; More</Name>\n"
                       "    <Path>C:\\Tools\\t.exe</Path>\n"
                       "    <CommandLine><![CDATA[-x <y>]]></CommandLine>\n"
                       "    <Note>one <b>two</b> three</Note>\n"
                       "    <Empty/>\n"
                       "  </Launch.Addon>\n"));
        QVERIFY(updateExeXml(path(), Name, Program, ExeXmlAdd));
        const QByteArray added = read();
        // Attributes come out sorted by name, "Mid" first since upper-case letters sort before
        // lower-case, with entities escaped again and four-space indents per level.
        QVERIFY2(added.contains("    <Launch.Addon Mid=\"a&amp;b\" alpha=\"say &quot;hi&quot;\" zeta=\"1\">\r\n"
                                "        <Name>Tools &amp; More</Name>\r\n"
                                "        <Path>C:\\Tools\\t.exe</Path>\r\n"
                                "        <CommandLine><![CDATA[-x <y>]]></CommandLine>\r\n"
                                "        <Note>one <b>two</b> three</Note>\r\n"
                                "        <Empty/>\r\n"
                                "    </Launch.Addon>\r\n"),
                 added.constData());
        QVERIFY(added.contains("<?tool keep?>"));
        // The same document always comes out the same.
        QVERIFY(updateExeXml(path(), Name, Program, ExeXmlRemove));
        QVERIFY(updateExeXml(path(), Name, Program, ExeXmlAdd));
        // The whole file is compared, so the re-added entry must land in the same place with the
        // same bytes.
        QCOMPARE(read(), added);
        QCOMPARE(addonNames(added), (QStringList{"Tools & More", Name}));
    }

    // A false result with an empty error means the entry is absent; any real failure fills in the
    // error.
    void failuresAreToldApartFromAMissingEntry()
    {
        QString error;
        // A second element after the root makes the file not well-formed.
        write(document(addon("A")) + "<trailing/>");
        QVERIFY(!updateExeXml(path(), Name, Program, ExeXmlRemove, &error));
        QVERIFY2(error.startsWith(QLatin1String("not well-formed XML")), qPrintable(error));

        write(document(addon("A")));
        // Well-formed but without the entry: false, and the error is cleared.
        QVERIFY(!updateExeXml(path(), Name, Program, ExeXmlRemove, &error));
        QVERIFY(error.isEmpty());

        QVERIFY(QFile::remove(path()));
        // A folder at the file's path; it is removed afterwards because cleanup only removes
        // files.
        QVERIFY(QDir().mkpath(path()));
        QVERIFY(!updateExeXml(path(), Name, Program, ExeXmlAdd, &error));
        QCOMPARE(error, QStringLiteral("not a file"));
        QVERIFY(QDir().rmdir(path()));

        // One byte over MaxExeXmlSize is refused, and the file keeps its full size.
        write(QByteArray(MaxExeXmlSize + 1, ' '));
        QVERIFY(!updateExeXml(path(), Name, Program, ExeXmlAdd, &error));
        QVERIFY2(error.startsWith(QLatin1String("larger than")), qPrintable(error));
        QCOMPARE(QFileInfo(path()).size(), MaxExeXmlSize + 1);
    }
};

// No GUI application is needed; the moc include is required because the Q_OBJECT class is declared
// in this file.
QTEST_GUILESS_MAIN(TstExeXml)
#include "tst_exexml.moc"
