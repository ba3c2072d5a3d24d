// Prepar3D v1 to v6: detection by version folder and the EXE.xml entry.
#include "InstallerFixture.h"

#include "installer/ExeXml.h"
#include "installer/P3dAddonInstaller.h"
#include "installer/TreeNode.h"

#include <QTest>


using namespace Installer;


namespace {

// Version 1 has no suffix and the others get " vN", so folder(5) ends in "Prepar3D v5"; the last
// detection row shows that a folder named "Prepar3D v1" is not recognised.
QString folder(int version)
{
    return Fake::Roaming + QStringLiteral("/Lockheed Martin/Prepar3D") +
           (version == 1 ? QString() : QStringLiteral(" v%1").arg(version));
}

QString simulator(int version) { return QStringLiteral("Lockheed Martin Prepar3D v%1").arg(version); }
QString addonName(int version) { return QStringLiteral("Velmora Plugin for Lockheed Martin Prepar3D v%1").arg(version); }

// Versions 1 to 3 put the program under Fake::Win32 and 4 to 6 under Fake::Win64, so version(r, 3)
// writes Win32/VePluginP3D3.exe; detection needs both this program and Prepar3D.cfg, as the
// "without" rows show.
bool version(const FakeRoot &root, int v)
{
    return root.file(QStringLiteral("%1/VePluginP3D%2.exe").arg(v < 4 ? Fake::Win32 : Fake::Win64).arg(v), "p3d")
           && root.file(folder(v) + QStringLiteral("/Prepar3D.cfg"), "[Main]\r\n");
}

// Builds a well-formed EXE.xml with a single Launch.Addon holding only a Name, which is enough for
// detection to judge the entry by its name.
QByteArray listNaming(const QString &name)
{
    return "<?xml version=\"1.0\" encoding=\"Windows-1252\"?>\r\n<SimBase.Document Type=\"Launch\" version=\"1,0\">\r\n"
           "  <Launch.Addon>\r\n    <Name>" + name.toUtf8() + "</Name>\r\n  </Launch.Addon>\r\n</SimBase.Document>\r\n";
}

using Machine = ModuleMachine<P3dAddonInstaller>;

} // namespace

// Each test builds its own Machine, and each calls detect() before it ticks rows or runs install
// or uninstall.
class TstP3dInstaller : public QObject
{
    Q_OBJECT

private slots:
    // Each version on its own gives one row with an empty status, whose second column is that
    // version's folder.
    void detection_data()
    {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<QList<RowState>>("rows");

        for (int v = 1; v <= 6; ++v)
            QTest::addRow("v%d", v) << Setup([v](const FakeRoot &r) { return version(r, v); })
                                    << QList<RowState>{{simulator(v), folder(v), "", false}};
        // An entry named for v5 marks the row Installed.
        QTest::newRow("v5 registered")
            << Setup([](const FakeRoot &r) { return version(r, 5) && r.file(folder(5) + "/EXE.xml", listNaming(addonName(5))); })
            << QList<RowState>{{simulator(5), folder(5), "Installed", false}};
        // A v4 name in the v5 list does not count.
        QTest::newRow("v5 list names v4 only")
            << Setup([](const FakeRoot &r) { return version(r, 5) && r.file(folder(5) + "/EXE.xml", listNaming(addonName(4))); })
            << QList<RowState>{{simulator(5), folder(5), "", false}};
        // A list that is not well-formed reads as not installed, and detection logs no error for
        // it.
        QTest::newRow("v5 list not well-formed")
            << Setup([](const FakeRoot &r) { return version(r, 5) && r.file(folder(5) + "/EXE.xml", "<SimBase.Document>"); })
            << QList<RowState>{{simulator(5), folder(5), "", false}};
        // v6 is set up before v2, yet the rows follow version order.
        QTest::newRow("v2 and v6, in version order")
            << Setup([](const FakeRoot &r) { return version(r, 6) && version(r, 2); })
            << QList<RowState>{{simulator(2), folder(2), "", false}, {simulator(6), folder(6), "", false}};
        QTest::newRow("v5 without its configuration")
            << Setup([](const FakeRoot &r) { return version(r, 5) && QFile::remove(r.real(folder(5) + "/Prepar3D.cfg")); })
            << QList<RowState>();
        QTest::newRow("v5 without its program")
            << Setup([](const FakeRoot &r) { return version(r, 5) && QFile::remove(r.real(Fake::Win64 + "/VePluginP3D5.exe")); })
            << QList<RowState>();
        QTest::newRow("v1 folder named v1")
            << Setup([](const FakeRoot &r) {
                   return r.file(Fake::Win32 + "/VePluginP3D1.exe") && r.file(Fake::Roaming + "/Lockheed Martin/Prepar3D v1/Prepar3D.cfg");
               })
            << QList<RowState>();
    }

    // Detection must log no error and change no file, which the snapshots compare, and it writes
    // one block of dashes per row found.
    void detection()
    {
        QFETCH(Setup, setup);
        QFETCH(QList<RowState>, rows);
        Machine m;
        QVERIFY(setup(m.root));
        const auto before = m.root.snapshot();
        m.detect();
        QCOMPARE(m.rows(), rows);
        QVERIFY(m.log.errors().isEmpty());
        QCOMPARE(m.root.snapshot(), before);
        // A block for each row found, none for the others.
        QCOMPARE(m.log.messages().count(QString(79, QLatin1Char('-'))), rows.size());
    }

    // With no Win64 program, versions 4 to 6 get no block even though v4's configuration exists;
    // only v3 gets a heading and a Found at line, with no Not found lines for the others.
    void missingWin64SkipsVersions4To6Silently()
    {
        Machine m;
        QVERIFY(version(m.root, 3));
        QVERIFY(m.root.file(folder(4) + QStringLiteral("/Prepar3D.cfg")));
        m.detect();
        QCOMPARE(m.rows(), (QList<RowState>{{simulator(3), folder(3), "", false}}));
        QCOMPARE(m.log.messages(), (QStringList{QString(), QString(79, QLatin1Char('-')),
                                                QStringLiteral(":: Checking the installation of ") + simulator(3),
                                                QStringLiteral("   Found at: ") + folder(3)}));
    }

    void installAndUninstall()
    {
        Machine m;
        QVERIFY(version(m.root, 5));
        m.detect();
        const QString xml = folder(5) + QStringLiteral("/EXE.xml");
        m.row(0)->setChecked(true);
        m.log.clear();
        m.module.install();
        // Unlike the MSFS install, nothing is copied here: only the EXE.xml update and the success
        // line.
        QCOMPARE(m.log.messages(), (QStringList{QString(), QString(79, QLatin1Char('-')),
                                                QStringLiteral(":: Install plugin for ") + simulator(5),
                                                QStringLiteral("   Updating the EXE.xml file to trigger the plugin."),
                                                QStringLiteral("   Plugin installed successfully.")}));
        QVERIFY(m.root.read(xml).contains("<Path>C:/Velmora/1.0/win64/VePluginP3D5.exe</Path>"));
        // The new entry gets the program's win64 path and the Launch description.
        QVERIFY(m.root.read(xml).contains("<Descr>Launch</Descr>"));
        QCOMPARE(rowState(m.row(0)), (RowState{simulator(5), folder(5), "Installed", false}));

        m.row(0)->setChecked(true);
        m.log.clear();
        m.module.uninstall();
        // After uninstall, a check for an entry named for v5 finds none.
        QVERIFY(!updateExeXml(m.root.real(xml), addonName(5), QString(), ExeXmlCheck));
        QCOMPARE(m.log.messages(), (QStringList{QString(), QString(79, QLatin1Char('-')),
                                                QStringLiteral(":: Uninstall plugin for ") + simulator(5),
                                                QStringLiteral("   Removing the plugin from the EXE.xml file."),
                                                QStringLiteral("   Plugin successfully removed")}));
        QCOMPARE(rowState(m.row(0)), (RowState{simulator(5), folder(5), "", true}));

        // Without the entry: the file is not touched, the row ends the same.
        const QByteArray bytes = m.root.read(xml);
        m.module.uninstall();
        QCOMPARE(m.root.read(xml), bytes);
        // The log was not cleared, so this covers both uninstall runs.
        QVERIFY(m.log.errors().isEmpty());
        QCOMPARE(rowState(m.row(0)), (RowState{simulator(5), folder(5), "", true}));
    }

    // v5's list is not well-formed and v6's EXE.xml is a folder; both files are left as they were,
    // and the failure on v5 does not stop v6 from being tried, so each row gets its own error and
    // summary line.
    void listThatCannotBeUsedIsLeftAsItIs()
    {
        Machine m;
        QVERIFY(version(m.root, 5) && version(m.root, 6));
        const QString xml5 = folder(5) + QStringLiteral("/EXE.xml");
        QVERIFY(m.root.file(xml5, "<SimBase.Document>"));
        QVERIFY(m.root.dir(folder(6) + QStringLiteral("/EXE.xml")));   // a folder in its place
        m.detect();
        m.row(0)->setChecked(true);
        m.row(1)->setChecked(true);
        const auto before = m.root.snapshot();
        m.log.clear();
        m.module.install();
        // Neither failing row changes anything on the fake disk.
        QCOMPARE(m.root.snapshot(), before);
        QCOMPARE(m.log.errors(),
                 (QStringList{QStringLiteral("   Failed to update the EXE.xml file (not well-formed XML (line 1: "
                                             "Premature end of document.)): ") + xml5,
                              QStringLiteral("   Plugin installation failed."),
                              QStringLiteral("   Failed to update the EXE.xml file (not a file): ") + folder(6) + "/EXE.xml",
                              QStringLiteral("   Plugin installation failed.")}));
        QCOMPARE(rowState(m.row(0)), (RowState{simulator(5), folder(5), "Failed", true}));
        QCOMPARE(rowState(m.row(1)), (RowState{simulator(6), folder(6), "Failed", true}));
    }
};

QTEST_GUILESS_MAIN(TstP3dInstaller)
#include "tst_p3dinstaller.moc"
