// X-Plane 11 and 12: the installations named in the user's lists, and the
// plug-in with its Qt files in "Resources/plugins/VePlugin/64".
#include "InstallerFixture.h"

#include "installer/TreeNode.h"
#include "installer/XPlaneAddonInstaller.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>


using namespace Installer;


namespace {

// Product names that head each row: folders from List11 get XP11 and folders from List12 get XP12.
const QString XP11 = QStringLiteral("Laminar Research X-Plane 11");
const QString XP12 = QStringLiteral("Laminar Research X-Plane 12");
// Installation lists hold one folder per line in the fake local folder, and each list feeds only
// rows of its own X-Plane version.
const QString List11 = Fake::Local + QStringLiteral("/x-plane_install_11.txt");
const QString List12 = Fake::Local + QStringLiteral("/x-plane_install_12.txt");
// The default repository holds only the X-Plane 11 build, so most detections end their error list
// with this line for the absent X-Plane 12 build.
const QString Missing12 = QStringLiteral("   File of repository not found: C:/Velmora/1.0/win64/VePluginXP12.dll");
// Qt files that go beside the build, given relative to both the repository's win64 folder and the
// plug-in's 64 folder; install hashes, copies and logs them in this order after the build.
const QStringList QtFiles = {QStringLiteral("networkinformation/qnetworklistmanager.dll"),
                             QStringLiteral("tls/qcertonlybackend.dll"), QStringLiteral("tls/qschannelbackend.dll"),
                             QStringLiteral("Qt6Core.dll"), QStringLiteral("Qt6Network.dll")};

// Folder that receives the build and the Qt files: "D:/X-Plane 11" gives "D:/X-Plane
// 11/Resources/plugins/VePlugin/64".
QString plugin64(const QString &xplane) { return xplane + QStringLiteral("/Resources/plugins/VePlugin/64"); }

// Smallest working setup: a repository, one valid X-Plane 11 folder and a list naming it with a
// trailing slash. It is false as soon as a step fails, which callers check with QVERIFY.
bool one11(const FakeRoot &r)
{
    return r.xplaneRepository() && r.xplaneFolder(QStringLiteral("D:/X-Plane 11")) && r.file(List11, "D:/X-Plane 11/\n");
}

using Machine = ModuleMachine<XPlaneAddonInstaller>;

} // namespace

// Each test makes its own Machine, so fake roots, rows and logs never carry over from one test to
// the next.
class TstXPlaneInstaller : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives a setup of the fake root, the rows detection must yield (product, folder,
    // status, and a flag that is true when the row comes up checked) and the exact error lines in
    // order.
    void detection_data()
    {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<QList<RowState>>("rows");
        QTest::addColumn<QStringList>("errors");

        // Blanks, tabs, CRLF endings, blank lines, trailing separators and backslashes are all
        // accepted, so "E:\Sims\XP11\" comes out as "E:/Sims/XP11".
        QTest::newRow("two folders, padded and empty lines")
            << Setup([](const FakeRoot &r) {
                   return r.xplaneRepository() && r.xplaneFolder("D:/X-Plane 11") && r.xplaneFolder("E:/Sims/XP11")
                          && r.file(List11, "   D:/X-Plane 11/  \r\n\r\n  \t\r\nE:\\Sims\\XP11\\\r\n");
               })
            << QList<RowState>{{XP11, "D:/X-Plane 11", "", false}, {XP11, "E:/Sims/XP11", "", false}}
            << QStringList{Missing12};
        // A folder qualifies only with both X-Plane.exe and Resources/plugins. The three folders
        // that fail are dropped without an error line, so only D:/Good becomes a row.
        QTest::newRow("folders lacking X-Plane.exe, plugins, or everything")
            << Setup([](const FakeRoot &r) {
                   return r.xplaneRepository() && r.dir("D:/NoExe/Resources/plugins") && r.file("D:/NoPlugins/X-Plane.exe")
                          && r.dir("D:/NoPlugins/Resources") && r.xplaneFolder("D:/Good")
                          && r.file(List11, "D:/NoExe\nD:/NoPlugins\nD:/Gone\nD:/Good\n");
               })
            << QList<RowState>{{XP11, "D:/Good", "", false}} << QStringList{Missing12};
        // With only the X-Plane 12 build in the repository, the trailing error names the absent
        // XP11 build instead.
        QTest::newRow("X-Plane 12")
            << Setup([](const FakeRoot &r) {
                   return r.xplaneRepository("VePluginXP12.dll") && r.xplaneFolder("D:/X-Plane 12")
                          && r.file(List12, "D:/X-Plane 12\n");
               })
            << QList<RowState>{{XP12, "D:/X-Plane 12", "", false}}
            << QStringList{"   File of repository not found: C:/Velmora/1.0/win64/VePluginXP11.dll"};
        // "xp plugin" is the content of the repository's build, so an equal win.xpl reads as
        // Installed and the row is left unchecked.
        QTest::newRow("installed build equal")
            << Setup([](const FakeRoot &r) { return one11(r) && r.file(plugin64("D:/X-Plane 11") + "/win.xpl", "xp plugin"); })
            << QList<RowState>{{XP11, "D:/X-Plane 11", "Installed", false}} << QStringList{Missing12};
        // A win.xpl with other content is offered as Upgrade and comes up checked.
        QTest::newRow("installed build differs")
            << Setup([](const FakeRoot &r) { return one11(r) && r.file(plugin64("D:/X-Plane 11") + "/win.xpl", "old"); })
            << QList<RowState>{{XP11, "D:/X-Plane 11", "Upgrade", true}} << QStringList{Missing12};
        // One missing Qt file in the repository gives no rows at all, not even for a valid folder,
        // and its error comes before Missing12.
        QTest::newRow("repository lacks a TLS back end")
            << Setup([](const FakeRoot &r) { return one11(r) && QFile::remove(r.real(Fake::Win64 + "/tls/qschannelbackend.dll")); })
            << QList<RowState>()
            << QStringList{"   File for install not found: C:/Velmora/1.0/win64/tls/qschannelbackend.dll", Missing12};
        // Without a list file there are no rows and no error about the list.
        QTest::newRow("no installation list")
            << Setup([](const FakeRoot &r) { return r.xplaneRepository() && r.xplaneFolder("D:/X-Plane 11"); })
            << QList<RowState>() << QStringList{Missing12};
        // Bad input: a line that says why, and the other lines still read.
        QTest::newRow("lines climbing, relative or outside")
            << Setup([](const FakeRoot &r) {
                   // Three refused lines are each logged with their reason in file order, and the
                   // valid last line still makes a row.
                   return one11(r) && r.file(List11, "D:/X-Plane 11/../../../etc\nX-Plane 11\n/opt/X-Plane\nD:/X-Plane 11\n");
               })
            << QList<RowState>{{XP11, "D:/X-Plane 11", "", false}}
            << QStringList{"   Path refused (\"..\" in the path): D:/X-Plane 11/../../../etc",
                           "   Path refused (not an absolute drive path): X-Plane 11",
                           "   Path refused (not an absolute drive path): /opt/X-Plane", Missing12};
        // 14 bytes plus 1048576 newlines exceed the 1048576-byte limit, so the whole list is
        // refused, its valid first line included.
        QTest::newRow("list too large")
            << Setup([](const FakeRoot &r) { return one11(r) && r.file(List11, "D:/X-Plane 11\n" + QByteArray(1 << 20, '\n')); })
            << QList<RowState>()
            << QStringList{"   File too large (more than 1048576 bytes): " + List11, Missing12};
        // A directory at the list's path cannot be read as a file.
        QTest::newRow("list unreadable")
            << Setup([](const FakeRoot &r) { return r.xplaneRepository() && r.dir(List11); })
            << QList<RowState>() << QStringList{"   File cannot be read: " + List11, Missing12};
    }

    // The setup must succeed before detection. Rows and errors are each compared whole, so an
    // extra row or log line fails the row.
    void detection()
    {
        QFETCH(Setup, setup);
        QFETCH(QList<RowState>, rows);
        QFETCH(QStringList, errors);
        Machine m;
        QVERIFY(setup(m.root));
        m.detect();
        QCOMPARE(m.rows(), rows);
        QCOMPARE(m.log.errors(), errors);
    }

    // D:/Elsewhere is a link to a real folder outside the fake root that holds X-Plane.exe and
    // Resources/plugins. It is refused although its content would qualify, and no entry is made.
    void linkLeadingOutsideTheRootIsRefused()
    {
        Machine m;
        QTemporaryDir outside;
        QVERIFY(QFile(outside.filePath("X-Plane.exe")).open(QIODevice::WriteOnly));
        QVERIFY(QDir().mkpath(outside.filePath("Resources/plugins")));
        QVERIFY(m.root.xplaneRepository() && m.root.dir("D:/"));
        QVERIFY(QFile::link(outside.path(), m.root.real("D:/Elsewhere")));
        QVERIFY(m.root.file(List11, "D:/Elsewhere\n"));
        m.detect();
        QVERIFY(m.module.entries().isEmpty());
        QCOMPARE(m.log.errors().first(), QStringLiteral("   Path refused (leads outside the root folder): D:/Elsewhere"));
    }

    // The build VePluginXP11.dll lands as win.xpl, never under its own name, and each Qt file is a
    // byte copy of the repository's.
    void installCopiesTheBuildAsWinXplAndTheQtFiles()
    {
        Machine m;
        QVERIFY(one11(m.root));
        m.detect();
        m.row(0)->setChecked(true);
        // Clearing after detection leaves only the install lines in the log.
        m.log.clear();
        m.module.install();
        const QString folder = plugin64("D:/X-Plane 11");
        QCOMPARE(m.root.read(folder + "/win.xpl"), QByteArray("xp plugin"));
        for (const QString &file : QtFiles)
            QCOMPARE(m.root.read(folder + '/' + file), m.root.read(Fake::Win64 + '/' + file));
        QVERIFY(!m.root.exists(folder + "/VePluginXP11.dll"));
        // A blank line and 79 dashes open each installation, followed by the header, the target
        // folder and one "Copying" line per file, each with a trailing blank.
        QStringList expected = {QString(), QString(79, QLatin1Char('-')),
                                ":: Install plugin for " + XP11 + " at: D:/X-Plane 11/",
                                "   Install directory D:/X-Plane 11/Resources/plugins/VePlugin/64",
                                "   Copying: VePluginXP11.dll "};
        for (const QString &file : QtFiles)
            expected << "   Copying: " + file + ' ';
        expected << "   Plugin installed successfully.";
        QCOMPARE(m.log.messages(), expected);
        QCOMPARE(rowState(m.row(0)), (RowState{XP11, "D:/X-Plane 11", "Installed", false}));

        // The plug-in writes its own files there; uninstall takes the whole folder.
        QVERIFY(m.root.file("D:/X-Plane 11/Resources/plugins/VePlugin/VePluginXP11.ini", "[General]"));
        // Install leaves the row unchecked, so it is checked again before uninstall.
        m.row(0)->setChecked(true);
        m.log.clear();
        m.module.uninstall();
        // The whole VePlugin folder goes, including the ini written beside the 64 folder, while
        // Resources/plugins stays.
        QVERIFY(!m.root.exists("D:/X-Plane 11/Resources/plugins/VePlugin"));
        QVERIFY(m.root.exists("D:/X-Plane 11/Resources/plugins"));
        QCOMPARE(m.log.messages(), (QStringList{QString(), QString(79, QLatin1Char('-')),
                                                ":: Uninstall plugin for " + XP11 + " at: D:/X-Plane 11/",
                                                "   Remove directory D:/X-Plane 11/Resources/plugins/VePlugin",
                                                "   Plugin folder and subfolders successfully deleted.",
                                                "   Plugin successfully removed"}));
        // After uninstall the status is empty but the row stays checked.
        QCOMPARE(rowState(m.row(0)), (RowState{XP11, "D:/X-Plane 11", "", true}));
    }

    // Only win.xpl and Qt6Core.dll differ from the repository; the other Qt files are copies of
    // it.
    void upgradeCopiesOnlyWhatDiffers()
    {
        Machine m;
        QVERIFY(one11(m.root));
        const QString folder = plugin64("D:/X-Plane 11");
        QVERIFY(m.root.file(folder + "/win.xpl", "older plugin"));
        for (const QString &file : QtFiles)
            QVERIFY(m.root.file(folder + '/' + file, m.root.read(Fake::Win64 + '/' + file)));
        QVERIFY(m.root.file(folder + "/Qt6Core.dll", "older Qt"));
        m.detect();
        QCOMPARE(m.row(0)->status(), QStringLiteral("Upgrade"));
        m.log.clear();
        m.module.install();
        // Messages 4 to 11 follow the blank line, dashes, header and install directory. Each file
        // is hashed against the repository in install order, and only a "Hash not equals" line is
        // followed by a copy.
        QCOMPARE(m.log.messages().mid(4, 8),
                 (QStringList{"   Hash not equals: VePluginXP11.dll, copy is required.", "   Copying: VePluginXP11.dll ",
                              "   Hash equals: networkinformation/qnetworklistmanager.dll ",
                              "   Hash equals: tls/qcertonlybackend.dll ", "   Hash equals: tls/qschannelbackend.dll ",
                              "   Hash not equals: Qt6Core.dll, copy is required.", "   Copying: Qt6Core.dll ",
                              "   Hash equals: Qt6Network.dll "}));
        QCOMPARE(m.root.read(folder + "/win.xpl"), QByteArray("xp plugin"));
        QCOMPARE(m.root.read(folder + "/Qt6Core.dll"), m.root.read(Fake::Win64 + "/Qt6Core.dll"));
    }

    // A plug-ins folder without write permission makes the install fail before anything is
    // written.
    void readOnlyPluginsFolder()
    {
        Machine m;
        QVERIFY(one11(m.root));
        const QString plugins = m.root.real("D:/X-Plane 11/Resources/plugins");
        QVERIFY(QFile::setPermissions(plugins, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup));
        // Gives the owner write permission back when the test leaves, whether it passes, fails or
        // skips.
        const auto restore = qScopeGuard([&] { QFile::setPermissions(plugins, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); });
        QFile probe(plugins + "/probe");
        // If the probe can still be written, the permissions do not bind this user and the test
        // could show nothing.
        if (probe.open(QIODevice::WriteOnly)) {
            probe.remove();
            QSKIP("permissions do not bind this user (root)");
        }
        m.detect();
        m.row(0)->setChecked(true);
        const auto before = m.root.snapshot();
        m.log.clear();
        m.module.install();
        QCOMPARE(m.log.errors(), QStringList{"   Fail to create directory: D:/X-Plane 11/Resources/plugins/VePlugin"});
        QCOMPARE(rowState(m.row(0)), (RowState{XP11, "D:/X-Plane 11", "Failed", true}));
        // Snapshots taken before and after show that the failed install left the fake root
        // unchanged.
        QCOMPARE(m.root.snapshot(), before);
    }

    // Failures are counted per installation: one does not stop the next, and a failed build copy
    // still lets the Qt files go in.
    void targetThatCannotBeWritten()
    {
        // The first installation's plug-in folder is a file; the second still installs.
        Machine m;
        QVERIFY(m.root.xplaneRepository() && m.root.xplaneFolder("D:/A") && m.root.xplaneFolder("D:/B"));
        QVERIFY(m.root.file(List11, "D:/A\nD:/B\n"));
        QVERIFY(m.root.file("D:/A/Resources/plugins/VePlugin", "in the way"));
        // The build's copy fails at D:/B while the Qt file copies go through, as the last check
        // shows.
        QVERIFY(m.root.dir(plugin64("D:/B") + "/win.xpl"));   // a folder where the build goes
        m.detect();
        QCOMPARE(m.module.entries().size(), 2);
        m.row(0)->setChecked(true);
        m.row(1)->setChecked(true);
        m.log.clear();
        m.module.install();
        // D:/A fails at creating its folder and logs nothing more. D:/B logs the failed build copy
        // and then the closing failure line.
        QCOMPARE(m.log.errors(), (QStringList{"   Fail to create directory: D:/A/Resources/plugins/VePlugin",
                                              "   Failed to copy: VePluginXP11.dll ", "   Plugin installation failed."}));
        QCOMPARE(rowState(m.row(0)), (RowState{XP11, "D:/A", "Failed", true}));
        QCOMPARE(rowState(m.row(1)), (RowState{XP11, "D:/B", "Failed", true}));
        // The file that is in the way is left untouched.
        QCOMPARE(m.root.read("D:/A/Resources/plugins/VePlugin"), QByteArray("in the way"));
        QVERIFY(m.root.exists(plugin64("D:/B") + "/Qt6Network.dll"));
    }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TstXPlaneInstaller)
#include "tst_xplaneinstaller.moc"
