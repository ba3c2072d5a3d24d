// Microsoft Flight Simulator: detection of the builds and stores, the package
// copy into the Community folder and the EXE.xml entry.
#include "InstallerFixture.h"

#include "installer/ExeXml.h"
#include "installer/MsfsAddonInstaller.h"
#include "installer/TreeNode.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>


using namespace Installer;


namespace {

// Row names and stores as the rows show them; each RowState below reads name, store, status text
// and whether the row is ticked.
const QString Sim2020 = QStringLiteral("Microsoft Flight Simulator 2020");
const QString Sim2024 = QStringLiteral("Microsoft Flight Simulator 2024");
const QString Steam = QStringLiteral("Steam");
const QString Store = QStringLiteral("Microsoft Store");
const QString Name2020 = QStringLiteral("Velmora Plugin for Microsoft Flight Simulator 2020");
// The package folder under the fake packages root: detection compares its module with the
// repository's, install copies Files into it and uninstall removes it.
const QString Community2020 = Fake::Packages + QStringLiteral("/Community/velmora-plugin-fs2020");
// The Steam 2020 install is found through this UserCfg.opt, whose InstalledPackagesPath line names
// the packages folder; EXE.xml in the same folder receives the launch entry.
const QString SteamCfg2020 = Fake::Roaming + QStringLiteral("/Microsoft Flight Simulator/UserCfg.opt");
const QString SteamXml2020 = Fake::Roaming + QStringLiteral("/Microsoft Flight Simulator/EXE.xml");
// The package files in the order the install log copies and hashes them, so the expected logs
// below are built by walking this list.
const QStringList Files = {QStringLiteral("modules/VePlugin.wasm"), QStringLiteral("layout.json"),
                           QStringLiteral("manifest.json"),
                           QStringLiteral("ContentInfo/velmora-plugin-standalone/Thumbnail.jpg")};

// The && stops at the first failed step, so QVERIFY on the result catches a fixture that could not
// be built; the detection rows show this pair yields the 2020 build under Steam.
bool steam2020(const FakeRoot &root) { return root.msfsPackage(0) && root.msfsInstall(0, 0); }

// Writes UserCfg.opt with the given text and creates Fake::Packages, so the key-parsing rows below
// differ only in that text; they show that C:/MSFS/Packages, in either slash style, resolves to a
// folder that exists.
bool cfg2020(const FakeRoot &root, const QByteArray &text)
{
    return root.msfsPackage(0) && root.file(SteamCfg2020, text) && root.dir(Fake::Packages);
}

using Machine = ModuleMachine<MsfsAddonInstaller>;

} // namespace

// Each test builds its own Machine, so the fake root, the log and the module start empty, and each
// calls detect() before it ticks rows or calls install() or uninstall().
class TstMsfsInstaller : public QObject
{
    Q_OBJECT

private slots:
    // An empty row list with one error line means detection reached that install but refused it;
    // the error line, with its three-space indent, says why.
    void detection_data()
    {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<QList<RowState>>("rows");
        QTest::addColumn<QStringList>("errors");

        // An empty status and an unticked row mean no package was found in Community yet.
        QTest::newRow("2020 Steam") << Setup(steam2020) << QList<RowState>{{Sim2020, Steam, "", false}}
                                    << QStringList();
        QTest::newRow("2020 Microsoft Store")
            << Setup([](const FakeRoot &r) { return r.msfsPackage(0) && r.msfsInstall(0, 1); })
            << QList<RowState>{{Sim2020, Store, "", false}} << QStringList();
        // The Store install is set up first, yet the Steam row comes first; the Steam install is
        // given D:/Packages as its packages folder, so both stores of one build exist side by
        // side.
        QTest::newRow("2024 both stores")
            << Setup([](const FakeRoot &r) {
                   return r.msfsPackage(1) && r.msfsInstall(1, 1) && r.msfsInstall(1, 0, QStringLiteral("D:/Packages"));
               })
            << QList<RowState>{{Sim2024, Steam, "", false}, {Sim2024, Store, "", false}} << QStringList();
        // The 2024 install is set up before the 2020 one, yet 2020 comes first, so row order does
        // not follow the order in which installs are found.
        QTest::newRow("both builds, in table order")
            << Setup([](const FakeRoot &r) {
                   return r.msfsPackage(0) && r.msfsPackage(1) && r.msfsInstall(1, 0) && r.msfsInstall(0, 1);
               })
            << QList<RowState>{{Sim2020, Store, "", false}, {Sim2024, Steam, "", false}} << QStringList();
        // The installed module holds the same bytes as the repository module ("wasm module", as
        // the upgrade test reads back), so the status is Installed and the row is left unticked.
        QTest::newRow("installed module equal")
            << Setup([](const FakeRoot &r) {
                   return steam2020(r) && r.file(Community2020 + QStringLiteral("/modules/VePlugin.wasm"), "wasm module");
               })
            << QList<RowState>{{Sim2020, Steam, "Installed", false}} << QStringList();
        // Any difference in the module marks Upgrade and ticks the row, so a plain install run
        // picks it up.
        QTest::newRow("installed module differs")
            << Setup([](const FakeRoot &r) {
                   return steam2020(r) && r.file(Community2020 + QStringLiteral("/modules/VePlugin.wasm"), "older");
               })
            << QList<RowState>{{Sim2020, Steam, "Upgrade", true}} << QStringList();
        // Leading spaces, trailing spaces with CRLF and backslashes in the value are all accepted.
        QTest::newRow("key padded, backslashes")
            << Setup([](const FakeRoot &r) { return cfg2020(r, "  InstalledPackagesPath \"C:\\MSFS\\Packages\"  \r\n"); })
            << QList<RowState>{{Sim2020, Steam, "", false}} << QStringList();
        // Without the key the error line ends with an empty path.
        QTest::newRow("key missing") << Setup([](const FakeRoot &r) { return cfg2020(r, "Version 54\r\n"); })
                                     << QList<RowState>()
                                     << QStringList{QStringLiteral("   InstalledPackagesPath directory not found: ")};
        // The key is matched with case: a lower-case first letter counts as missing.
        QTest::newRow("key in other case")
            << Setup([](const FakeRoot &r) { return cfg2020(r, "installedPackagesPath \"C:/MSFS/Packages\"\n"); })
            << QList<RowState>() << QStringList{QStringLiteral("   InstalledPackagesPath directory not found: ")};
        // The unquoted value on the first line does not keep the quoted value on the next line
        // from being used.
        QTest::newRow("key without quotes, then a good line")
            << Setup([](const FakeRoot &r) {
                   return cfg2020(r, "InstalledPackagesPath C:/Nowhere\nInstalledPackagesPath \"C:/MSFS/Packages\"\n");
               })
            << QList<RowState>{{Sim2020, Steam, "", false}} << QStringList();
        // Empty quotes are treated like a missing key.
        QTest::newRow("empty value") << Setup([](const FakeRoot &r) { return cfg2020(r, "InstalledPackagesPath \"\"\n"); })
                                     << QList<RowState>()
                                     << QStringList{QStringLiteral("   InstalledPackagesPath directory not found: ")};
        // The folder is checked for existence, and the message shows the value with backslashes
        // turned into forward slashes.
        QTest::newRow("packages folder missing")
            << Setup([](const FakeRoot &r) { return cfg2020(r, "InstalledPackagesPath \"E:\\Gone\"\n"); })
            << QList<RowState>() << QStringList{QStringLiteral("   InstalledPackagesPath directory not found: E:/Gone")};
        // The roaming folder exists but holds no UserCfg.opt; the error names the full path that
        // was expected.
        QTest::newRow("no UserCfg.opt")
            << Setup([](const FakeRoot &r) { return r.msfsPackage(0) && r.dir(Fake::Roaming + "/Microsoft Flight Simulator"); })
            << QList<RowState>() << QStringList{QStringLiteral("   File not found: ") + SteamCfg2020};
        // One package file gone from the repository drops the row, and the error names that file
        // by its path under C:/Velmora/1.0/wasm.
        QTest::newRow("package lacks manifest.json")
            << Setup([](const FakeRoot &r) {
                   return steam2020(r) && QFile::remove(r.real(Fake::Wasm + "/velmora-plugin-fs2020/manifest.json"));
               })
            << QList<RowState>()
            << QStringList{QStringLiteral("   File for install not found: C:/Velmora/1.0/wasm/velmora-plugin-fs2020/manifest.json")};
        // Without the module the whole repository directory is reported as not found, unlike the
        // missing manifest.json, which is named.
        QTest::newRow("package lacks its module")
            << Setup([](const FakeRoot &r) {
                   return steam2020(r) && QFile::remove(r.real(Fake::Wasm + "/velmora-plugin-fs2020/modules/VePlugin.wasm"));
               })
            << QList<RowState>() << QStringList{QStringLiteral("   Directory of repository not found: C:/Velmora/1.0/wasm")};
        // Bad input: the row is not offered, and the line says why.
        QTest::newRow("UserCfg.opt too large")
            << Setup([](const FakeRoot &r) { return cfg2020(r, "InstalledPackagesPath \"C:/MSFS/Packages\"\n" + QByteArray(1 << 20, ' ')); })
            << QList<RowState>()
            << QStringList{QStringLiteral("   File too large (more than 1048576 bytes): ") + SteamCfg2020};
        // A directory in place of the file makes it unreadable rather than missing.
        QTest::newRow("UserCfg.opt unreadable")
            << Setup([](const FakeRoot &r) { return r.msfsPackage(0) && r.dir(SteamCfg2020); })
            << QList<RowState>() << QStringList{QStringLiteral("   File cannot be read: ") + SteamCfg2020};
        // A ".." segment is refused before any existence check, and the message shows the value
        // with forward slashes.
        QTest::newRow("packages path climbing")
            << Setup([](const FakeRoot &r) { return cfg2020(r, "InstalledPackagesPath \"C:\\MSFS\\..\\..\\..\\etc\"\n"); })
            << QList<RowState>()
            << QStringList{QStringLiteral("   Path refused (\"..\" in the path): C:/MSFS/../../../etc")};
        // A value with no drive letter is refused as not absolute.
        QTest::newRow("packages path relative")
            << Setup([](const FakeRoot &r) { return cfg2020(r, "InstalledPackagesPath \"Packages\"\n"); })
            << QList<RowState>() << QStringList{QStringLiteral("   Path refused (not an absolute drive path): Packages")};
    }

    // Besides rows and errors, every entry found must have a checkable row with the table icon
    // whose base() is the machine's group.
    void detection()
    {
        QFETCH(Setup, setup);
        QFETCH(QList<RowState>, rows);
        QFETCH(QStringList, errors);
        Machine m;
        // A failed setup stops the test before detect, so a broken fixture is not read as a
        // detection result.
        QVERIFY(setup(m.root));
        m.detect();
        QCOMPARE(m.rows(), rows);
        QCOMPARE(m.log.errors(), errors);
        for (const MsfsAddonEntry &entry : m.module.entries()) {
            QCOMPARE(entry.row->icon(), QStringLiteral("://FeatherIcons/table.svg"));
            QVERIFY(entry.row->checkable);
            QCOMPARE(entry.row->base(), m.group.get());
        }
    }

    // Every build and store pair gets a block whether found or not: a blank line, 79 dashes and a
    // heading, then either the Found at, OPT File and XML File lines or "Not found . . .", in the
    // order 2020 Steam, 2020 Store, 2024 Steam, 2024 Store.
    void detectionLines()
    {
        Machine m;
        QVERIFY(steam2020(m.root));
        m.detect();
        const QString dashes(79, QLatin1Char('-'));
        const QStringList expected = {
            QString(), dashes, QStringLiteral(":: Checking the installation of %1 (Steam)").arg(Sim2020),
            QStringLiteral("   Found at: C:/Users/User/AppData/Roaming/Microsoft Flight Simulator"),
            QStringLiteral("   OPT File: ") + SteamCfg2020, QStringLiteral("   XML File: ") + SteamXml2020,
            QString(), dashes, QStringLiteral(":: Checking the installation of %1 (Microsoft Store)").arg(Sim2020),
            QStringLiteral("   Not found . . ."),
            QString(), dashes, QStringLiteral(":: Checking the installation of %1 (Steam)").arg(Sim2024),
            QStringLiteral("   Not found . . ."),
            QString(), dashes, QStringLiteral(":: Checking the installation of %1 (Microsoft Store)").arg(Sim2024),
            QStringLiteral("   Not found . . ."),
        };
        QCOMPARE(m.log.messages(), expected);
        // The entry keeps the paths that install uses: the EXE.xml beside UserCfg.opt, the 2020
        // program in win64 and the module inside the Community package.
        const MsfsAddonEntry &entry = m.module.entries().first();
        QCOMPARE(entry.exeXmlPath, SteamXml2020);
        QCOMPARE(entry.programPath, QStringLiteral("C:/Velmora/1.0/win64/VePluginFS2020.exe"));
        QCOMPARE(entry.installedModule, Community2020 + QStringLiteral("/modules/VePlugin.wasm"));
    }

    // With the whole wasm folder gone, detection yields no entries and writes not a single line,
    // not even the Not found blocks, unlike the case where only the module is missing and an error
    // is logged.
    void noRepositoryNoLines()
    {
        Machine m;
        QVERIFY(steam2020(m.root));
        QVERIFY(QDir(m.root.real(Fake::Wasm)).removeRecursively());
        m.detect();
        QVERIFY(m.module.entries().isEmpty());
        QVERIFY(m.log.lines.isEmpty());
    }

    void installCopiesThePackageAndRegistersTheProgram()
    {
        Machine m;
        QVERIFY(steam2020(m.root));
        m.detect();
        m.module.install();   // not ticked: nothing
        // Checking the parent Community folder shows that install did not create anything at all.
        QVERIFY(!m.root.exists(Fake::Packages + QStringLiteral("/Community")));

        m.row(0)->setChecked(true);
        // The log is cleared so that the comparison below covers only this install.
        m.log.clear();
        m.module.install();
        for (const QString &file : Files)
            QCOMPARE(m.root.read(Community2020 + QLatin1Char('/') + file),
                     m.root.read(Fake::Wasm + QStringLiteral("/velmora-plugin-fs2020/") + file));
        // One Copying line per file, each with a trailing space, in Files order and before the
        // EXE.xml update.
        QStringList expected = {QString(), QString(79, QLatin1Char('-')),
                                QStringLiteral(":: Install plugin for %1 (Steam)").arg(Sim2020),
                                QStringLiteral("   Install directory ") + Community2020};
        for (const QString &file : Files)
            expected << QStringLiteral("   Copying: %1 ").arg(file);
        expected << QStringLiteral("   Updating the EXE.xml file to trigger the plugin.")
                 << QStringLiteral("   Plugin installed successfully.");
        QCOMPARE(m.log.messages(), expected);
        // After a successful install the row reads Installed and is unticked again.
        QCOMPARE(rowState(m.row(0)), (RowState{Sim2020, Steam, "Installed", false}));
        // In ExeXmlCheck mode updateExeXml is used here to ask whether an entry named Name2020
        // exists: true after install and false after the uninstall below.
        QVERIFY(updateExeXml(m.root.real(SteamXml2020), Name2020, QString(), ExeXmlCheck));
        QVERIFY(m.root.read(SteamXml2020).contains("<Path>C:/Velmora/1.0/win64/VePluginFS2020.exe</Path>"));

        // Uninstall: the package folder goes, and so does the entry; the row stays ticked.
        m.row(0)->setChecked(true);
        m.log.clear();
        m.module.uninstall();
        // Only the package folder goes; the Community folder itself stays.
        QVERIFY(!m.root.exists(Community2020));
        QVERIFY(m.root.exists(Fake::Packages + QStringLiteral("/Community")));
        QVERIFY(!updateExeXml(m.root.real(SteamXml2020), Name2020, QString(), ExeXmlCheck));
        QCOMPARE(m.log.messages(), (QStringList{QString(), QString(79, QLatin1Char('-')),
                                                QStringLiteral(":: Uninstall plugin for %1 (Steam)").arg(Sim2020),
                                                QStringLiteral("   Remove directory ") + Community2020,
                                                QStringLiteral("   Plugin folder and subfolders successfully deleted."),
                                                QStringLiteral("   Removing the plugin from the EXE.xml file."),
                                                QStringLiteral("   Plugin successfully removed")}));
        // Uninstall clears the status but keeps the row ticked, whereas install unticked it.
        QCOMPARE(rowState(m.row(0)), (RowState{Sim2020, Steam, "", true}));

        // Again, with the folder already gone: no delete line, the row as before.
        m.log.clear();
        m.module.uninstall();
        QVERIFY(!m.log.has(QStringLiteral("   Plugin folder and subfolders successfully deleted.")));
        // A missing folder and a missing entry are not counted as errors.
        QVERIFY(m.log.errors().isEmpty());
        QCOMPARE(rowState(m.row(0)), (RowState{Sim2020, Steam, "", true}));
    }

    // All files are first placed equal to the repository, then the module is overwritten and a
    // foreign file is added, so only the module differs.
    void upgradeCopiesOnlyWhatDiffers()
    {
        Machine m;
        QVERIFY(steam2020(m.root));
        for (const QString &file : Files)
            QVERIFY(m.root.file(Community2020 + QLatin1Char('/') + file,
                                m.root.read(Fake::Wasm + QStringLiteral("/velmora-plugin-fs2020/") + file)));
        QVERIFY(m.root.file(Community2020 + QStringLiteral("/modules/VePlugin.wasm"), "older module"));
        QVERIFY(m.root.file(Community2020 + QStringLiteral("/own-notes.txt"), "kept"));
        m.detect();
        QCOMPARE(rowState(m.row(0)), (RowState{Sim2020, Steam, "Upgrade", true}));
        m.log.clear();
        m.module.install();
        const QStringList messages = m.log.messages();
        // mid(4, 5) skips the blank line, the dashes, the heading and the Install directory line;
        // the differing module then gives two lines (Hash not equals, Copying) and the three equal
        // files one Hash equals line each, 2 + 3 = 5.
        QCOMPARE(messages.mid(4, 5), (QStringList{
                                         QStringLiteral("   Hash not equals: modules/VePlugin.wasm, copy is required."),
                                         QStringLiteral("   Copying: modules/VePlugin.wasm "),
                                         QStringLiteral("   Hash equals: layout.json "),
                                         QStringLiteral("   Hash equals: manifest.json "),
                                         QStringLiteral("   Hash equals: ContentInfo/velmora-plugin-standalone/Thumbnail.jpg "),
                                     }));
        // The module now holds the repository content again.
        QCOMPARE(m.root.read(Community2020 + QStringLiteral("/modules/VePlugin.wasm")), QByteArray("wasm module"));
        // A file that is not part of the package survives the upgrade.
        QCOMPARE(m.root.read(Community2020 + QStringLiteral("/own-notes.txt")), QByteArray("kept"));
        QCOMPARE(rowState(m.row(0)), (RowState{Sim2020, Steam, "Installed", false}));
    }

    void targetThatCannotBeWritten()
    {
        // "Community" is a file: the package folder cannot be made. The run of
        // this module ends there; the next row is left as it was.
        Machine m;
        QVERIFY(steam2020(m.root));
        // The second install is 2024 Steam in D:/Packages, so the second row's target is not
        // blocked.
        QVERIFY(m.root.msfsPackage(1) && m.root.msfsInstall(1, 0, QStringLiteral("D:/Packages")));
        QVERIFY(m.root.file(Fake::Packages + QStringLiteral("/Community"), "not a folder"));
        m.detect();
        // Detection still offers both rows; the blocking file only matters at install.
        QCOMPARE(m.module.entries().size(), 2);
        m.row(0)->setChecked(true);
        m.row(1)->setChecked(true);
        // The snapshot comparison shows that nothing on the fake disk changed, including the 2024
        // target and both EXE.xml files.
        const auto before = m.root.snapshot();
        m.log.clear();
        m.module.install();
        // A single error line, with no "Plugin installation failed." summary after it.
        QCOMPARE(m.log.errors(), QStringList{QStringLiteral("   Fail to create directory: ") + Community2020});
        // The failed row is marked Failed and stays ticked.
        QCOMPARE(rowState(m.row(0)), (RowState{Sim2020, Steam, "Failed", true}));
        QCOMPARE(rowState(m.row(1)), (RowState{Sim2024, Steam, "", true}));
        QCOMPARE(m.root.snapshot(), before);
    }

    void malformedExeXmlIsLeftAsItIs()
    {
        Machine m;
        QVERIFY(steam2020(m.root));
        QVERIFY(m.root.file(SteamXml2020, "<SimBase.Document><Launch.Addon>"));
        m.detect();
        m.row(0)->setChecked(true);
        m.log.clear();
        m.module.install();
        // The malformed EXE.xml keeps its exact bytes.
        QCOMPARE(m.root.read(SteamXml2020), QByteArray("<SimBase.Document><Launch.Addon>"));
        // Two errors: the parse failure, with the prefix checked below, and the summary line.
        QCOMPARE(m.log.errors().size(), 2);
        // QVERIFY2 prints the actual error text if the prefix does not match.
        QVERIFY2(m.log.errors().first().startsWith(QLatin1String("   Failed to update the EXE.xml file (not well-formed XML")),
                 qPrintable(m.log.errors().first()));
        QCOMPARE(m.log.errors().last(), QStringLiteral("   Plugin installation failed."));
        QCOMPARE(rowState(m.row(0)), (RowState{Sim2020, Steam, "Failed", true}));
        // The package copy comes before the EXE.xml step and is not undone when that step fails.
        QVERIFY(m.root.exists(Community2020 + QStringLiteral("/manifest.json")));

        m.log.clear();
        // Uninstall fails on the same list and leaves it unchanged as well.
        m.module.uninstall();
        QCOMPARE(m.root.read(SteamXml2020), QByteArray("<SimBase.Document><Launch.Addon>"));
        QCOMPARE(m.log.errors().last(), QStringLiteral("   Plugin removal failed."));
        QCOMPARE(rowState(m.row(0)), (RowState{Sim2020, Steam, "Failed", true}));
    }
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TstMsfsInstaller)
#include "tst_msfsinstaller.moc"
