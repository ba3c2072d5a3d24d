// VeService started from a private copy of the built tree finds and registers
// both resource packs.
#include "support/ChildProcess.h"
#include "support/TestPorts.h"
#include "support/TestTree.h"

#include <QFile>
#include <QTest>

namespace {

quint16 freePort()
{
    return TestPorts::freePort();
}

} // namespace

class TstServicePacks : public QObject
{
    Q_OBJECT

private slots:
    void serviceRegistersBothPacks()
    {
        TestTree tree;
        QVERIFY(tree.isValid());
        // Both packs must exist in the copied tree. Otherwise the log checks below could not tell
        // a missing file from a failed registration.
        for (const char *name : {"resources/FeatherIcons.rcc", "resources/Fonts.rcc"})
            QVERIFY2(QFile::exists(tree.path(QLatin1String(name))), name);

        // Ports of its own, so that other tests' programs never collide with it.
        const quint16 port = freePort();
        QFile ini(tree.path(QStringLiteral("data/config/VeService.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        // The service gets three free ports, and the first one is also passed to it through
        // VE_TEST_VARSERVER_PORT.
        ini.write("[General]\nNetTcpVarClient.HostPort=" + QByteArray::number(port)
                  + "\nDevServerNetTcp.BindPort=" + QByteArray::number(freePort())
                  + "\nDevServerNetUdp.BindPort=" + QByteArray::number(freePort()) + "\n");
        ini.close();

        ChildProcess service;
        service.setEnv(QStringLiteral("TMPDIR"), tree.root());
        service.setEnv(QStringLiteral("VE_TEST_MSGBOX"), QStringLiteral("auto"));
        service.setEnv(QStringLiteral("VE_TEST_VARSERVER_PORT"), QString::number(port));
        service.setEnv(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QVERIFY(service.start(tree.program(QStringLiteral("VeService")), {}, tree.root()));
        // The log is read only after the running line appears on the output and the service has
        // been ended.
        QVERIFY(service.waitForOutput(QStringLiteral("- Application is running.")));
        service.terminate();

        QFile log(tree.path(QStringLiteral("data/log/VeService.log")));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(log.readAll());
        QVERIFY2(text.contains(QStringLiteral("- Resource ../resources/FeatherIcons.rcc registered.")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("- Resource ../resources/Fonts.rcc registered.")), qPrintable(text));
        // A line starting with "# Resource" marks a pack that was not registered, so none may
        // appear.
        QVERIFY2(!text.contains(QStringLiteral("# Resource ")), qPrintable(text));
    }
};

// No GUI objects are made here, because the work happens in the child process.
QTEST_GUILESS_MAIN(TstServicePacks)
#include "tst_servicepacks.moc"
