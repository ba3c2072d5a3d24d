// The service row and its log-on start value.
#include "InstallerFixture.h"

#include "installer/ServiceAutostart.h"
#include "installer/TreeNode.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTest>


using namespace Installer;

namespace {

// The Run value that install writes: the service program's path in double quotes.
const QString Data = QStringLiteral("\"C:\\Velmora\\1.0\\win64\\VeService.exe\"");
const QStringList InstallBlock = {QString(), QString(79, QLatin1Char('-')),
                                  QStringLiteral(":: Install Velmora Service to startup.")};
const QStringList RemoveBlock = {QString(), QString(79, QLatin1Char('-')),
                                 QStringLiteral(":: Remove Velmora Service from startup.")};

// Reads and writes the value named "Velmora Service" in the Run group of the INI file behind
// env.runKey, so a test can inspect or preset it; a missing value gives an invalid QVariant.
struct Machine : ModuleMachine<ServiceAutostart>
{

    QVariant runValue() const
    {
        QSettings store(env.runKey.fileName(), QSettings::IniFormat);
        return store.value(QStringLiteral("Run/Velmora Service"));
    }
    void setRunValue(const QString &data) const
    {
        QSettings store(env.runKey.fileName(), QSettings::IniFormat);
        store.setValue(QStringLiteral("Run/Velmora Service"), data);
    }
};

} // namespace

class TstServiceAutostart : public QObject
{
    Q_OBJECT

private slots:
    // Without the service program there is no row, and install and uninstall do nothing, so the
    // store file is never created.
    void noRowWithoutTheProgram()
    {
        Machine m;
        m.detect();
        QVERIFY(!m.module.row());
        QCOMPARE(m.log.messages(), (QStringList{QString(), QString(79, QLatin1Char('-')),
                                                QStringLiteral(":: Checking the installation of Velmora Service"),
                                                QStringLiteral("   Not found . . .")}));
        m.module.install();
        m.module.uninstall();
        QVERIFY(!QFileInfo::exists(m.env.runKey.fileName()));
    }

    void installWritesTheQuotedPathOnce()
    {
        Machine m;
        QVERIFY(m.root.servicePresent());
        m.detect();
        QVERIFY(m.module.row());
        // A program with no Run value reads as Installed; once the value is written the status
        // becomes Startup.
        QCOMPARE(rowState(m.module.row()),
                 (RowState{"Velmora Service", "Start automatically", "Installed", false}));
        QVERIFY(m.module.row()->checkable);
        QCOMPARE(m.module.row()->icon(), QStringLiteral("://FeatherIcons/settings.svg"));
        QVERIFY(m.log.has(QStringLiteral("   Found at: C:/Velmora/1.0/win64/VeService.exe")));

        m.log.clear();
        m.module.install();  // not ticked
        QVERIFY(m.log.lines.isEmpty());
        QVERIFY(!m.runValue().isValid());

        m.module.row()->setChecked(true);
        m.module.install();
        QCOMPARE(m.runValue().toString(), Data);
        QCOMPARE(m.log.messages(), InstallBlock);
        QCOMPARE(rowState(m.module.row()), (RowState{"Velmora Service", "Start automatically", "Startup", true}));

        m.log.clear();
        // A second install with the value already there logs nothing.
        m.module.install();
        QVERIFY(m.log.lines.isEmpty());

        m.module.uninstall();
        QVERIFY(!m.runValue().isValid());
        QCOMPARE(m.log.messages(), RemoveBlock);
        QCOMPARE(rowState(m.module.row()), (RowState{"Velmora Service", "Start automatically", "Installed", true}));
        m.log.clear();
        // A second uninstall with no value left logs nothing either.
        m.module.uninstall();
        QVERIFY(m.log.lines.isEmpty());
    }

    // A value of that name counts as Startup whatever path it holds: install leaves the foreign
    // path as it is, and uninstall deletes it all the same.
    void anyValueOfThatNameCountsAsRegistered()
    {
        Machine m;
        QVERIFY(m.root.servicePresent());
        m.setRunValue(QStringLiteral("\"D:\\Other\\program.exe\""));
        m.detect();
        QCOMPARE(rowState(m.module.row()), (RowState{"Velmora Service", "Start automatically", "Startup", false}));
        m.module.row()->setChecked(true);
        m.log.clear();
        m.module.install();
        QVERIFY(m.log.lines.isEmpty());
        QCOMPARE(m.runValue().toString(), QStringLiteral("\"D:\\Other\\program.exe\""));
        m.module.uninstall();
        QVERIFY(!m.runValue().isValid());
        QCOMPARE(m.module.row()->status(), QStringLiteral("Installed"));
    }

    void storeThatCannotBeWritten()
    {
        // A file where the store's folder should be: the value cannot be written,
        // which is said, and the status read back stays "Installed".
        Machine m;
        QVERIFY(m.root.servicePresent());
        QFile obstacle(m.root.root() + QStringLiteral("/registry"));
        QVERIFY(obstacle.open(QIODevice::WriteOnly));
        obstacle.close();
        m.detect();
        m.module.row()->setChecked(true);
        m.log.clear();
        m.module.install();
        // The error line names the store file that could not be written.
        QCOMPARE(m.log.errors(), QStringList{QStringLiteral("   Failed to write the startup value: %1")
                                                 .arg(m.env.runKey.fileName())});
        QCOMPARE(m.module.row()->status(), QStringLiteral("Installed"));
    }
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TstServiceAutostart)
#include "tst_serviceautostart.moc"
