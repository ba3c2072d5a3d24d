// The variable-client component: its row, new link settings taking effect at
// once (the link is stopped, waited for and started again), and the state it
// reports once a second against the plug-in program.
#include "support/ChildProcess.h"
#include "support/TestTree.h"

#include "common/Config.h"
#include "service/core/AppNetTcpVarClient.h"
#include "service/core/TreeNode.h"
#include "support/TestPorts.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

int dialogsShown = 0;
void countingDialog() { ++dialogsShown; }
// A dialog whose save changed the settings.
void savingDialog()
{
    countingDialog();
    AppNetTcpVarClient::reloadSettings();
}

// The SimConnect plug-in program with the simulator link state it sees: 3
// (running) serves requests, any other answers "not ready".
bool startPlugin(ChildProcess &plugin, const TestTree &tree, quint16 port, int linkState)
{
    plugin.setEnv(QStringLiteral("VE_TEST_VARSERVER_PORT"), QString::number(port));
    plugin.setEnv(QStringLiteral("VE_TEST_LINK_STATE"), QString::number(linkState));
    plugin.setEnv(QStringLiteral("TMPDIR"), tree.root());
    return plugin.start(tree.program(QStringLiteral("VePluginFS2020")), {}, tree.binDir())
           && plugin.waitForOutput(QStringLiteral("[server] is listening at"), 10000);
}

} // namespace

class TstAppNetTcpVarClient : public QObject
{
    Q_OBJECT

private slots:
    // The row once a second: "Wait" while trying, "On" and "Connected" with the
    // exchange and byte counts and the active time against a ready server,
    // "Busy" while the server answers "not ready", and trying again when the
    // server is gone.
    void rowReportsTheLinkState()
    {
        QTemporaryDir dir;
        Config::instance()->fileName = dir.filePath(QStringLiteral("VeService.ini"));
        const quint16 port = TestPorts::freePort();
        QVERIFY(port);
        Config::instance()->setInt(QStringLiteral("NetTcpVarClient.HostPort"), port);

        TreeNode base(nullptr);
        auto client = std::make_unique<AppNetTcpVarClient>(QStringLiteral("Velmora/Services/Applications"), &base);
        QMap<int, QString> row;
        // Each column comes in its own queued signal. The receiver goes before
        // `row` does and takes any signal not delivered yet with it.
        QObject receiver;
        connect(client->node(), &TreeNode::signalTreeUpdate, &receiver,
                [&row](TreeNode *, TreeColumn column, const QString &text) { row[column] = text; });
        client->start();
        QTRY_COMPARE_WITH_TIMEOUT(row.value(TreeColumnState), QStringLiteral("Wait"), 10000);
        QTRY_COMPARE(row.value(TreeColumnTag), QStringLiteral("Trying connect . . ."));

        TestTree tree;
        QVERIFY(tree.isValid());
        {
            ChildProcess ready;
            QVERIFY(startPlugin(ready, tree, port, 3));
            QTRY_COMPARE_WITH_TIMEOUT(row.value(TreeColumnState), QStringLiteral("On"), 15000);
            QTRY_COMPARE(row.value(TreeColumnTag), QStringLiteral("Connected"));
            QTRY_VERIFY_WITH_TIMEOUT(row.value(TreeColumnIO).toInt() > 0, 10000);
            QTRY_VERIFY_WITH_TIMEOUT(row.value(TreeColumnActive) != QStringLiteral(" 0, 00:00:00"), 10000);
        }
        {
            ChildProcess notReady;
            QVERIFY(startPlugin(notReady, tree, port, 2));
            QTRY_COMPARE_WITH_TIMEOUT(row.value(TreeColumnState), QStringLiteral("Busy"), 15000);
            QTRY_COMPARE(row.value(TreeColumnTag), QStringLiteral("Connected"));
        }
        QTRY_COMPARE_WITH_TIMEOUT(row.value(TreeColumnTag), QStringLiteral("Trying connect . . ."), 15000);
        client->stop();
        QVERIFY(client->wait(10000));
    }

    void newSettingsRestartTheLink()
    {
        QTemporaryDir dir;
        Config::instance()->fileName = dir.filePath(QStringLiteral("VeService.ini"));
        QTcpServer first, second;
        QVERIFY(first.listen(QHostAddress::LocalHost, 0));
        QVERIFY(second.listen(QHostAddress::LocalHost, 0));
        Config::instance()->setInt(QStringLiteral("NetTcpVarClient.HostPort"), first.serverPort());

        TreeNode base(nullptr);
        auto client = std::make_unique<AppNetTcpVarClient>(QStringLiteral("Velmora/Services/Applications"), &base);
        QCOMPARE(client->path(), QStringLiteral("Velmora/Services/Applications/AppNetTcpVarClient"));
        QCOMPARE(int(client->node()->configFlag), 1);
        QCOMPARE(int(client->node()->lockFlag), 0);
        // Rows change on the client's thread; their signals reach this thread queued.
        QString address;
        QObject receiver;
        connect(client->node(), &TreeNode::signalTreeUpdate, &receiver,
                [&address](TreeNode *, TreeColumn column, const QString &text) {
                    if (column == TreeColumnAddress)
                        address = text;
                });
        client->start();
        QTRY_COMPARE(address, QStringLiteral("127.0.0.1:%1").arg(first.serverPort()));
        QVERIFY(first.waitForNewConnection(5000));

        // A cancelled dialog leaves the link where it is.
        Config::instance()->setInt(QStringLiteral("NetTcpVarClient.HostPort"), second.serverPort());
        AppNetTcpVarClient::setSettingsDialog(countingDialog);
        client->node()->actionConfig();
        QCOMPARE(dialogsShown, 1);
        QTest::qWait(700);
        QCOMPARE(address, QStringLiteral("127.0.0.1:%1").arg(first.serverPort()));
        AppNetTcpVarClient::setSettingsDialog(savingDialog);
        client->node()->actionConfig();
        QCOMPARE(dialogsShown, 2);
        QTRY_COMPARE(address, QStringLiteral("127.0.0.1:%1").arg(second.serverPort()));
        QVERIFY(second.waitForNewConnection(5000));
        AppNetTcpVarClient::setSettingsDialog(nullptr);

        QElapsedTimer timer;
        timer.start();
        client->stop();
        QVERIFY(client->wait(5000));
        QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
    }
};

QTEST_GUILESS_MAIN(TstAppNetTcpVarClient)
#include "tst_appnettcpvarclient.moc"
