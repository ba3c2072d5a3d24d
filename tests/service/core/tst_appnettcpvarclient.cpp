// The variable-client component: its row, and new link settings taking effect
// at once (the link is stopped, waited for and started again).
#include "common/Config.h"
#include "service/core/AppNetTcpVarClient.h"
#include "service/core/TreeNode.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

namespace {

int dialogsShown = 0;
void countingDialog() { ++dialogsShown; }
// A dialog whose save changed the settings.
void savingDialog()
{
    countingDialog();
    AppNetTcpVarClient::reloadSettings();
}


} // namespace

class TstAppNetTcpVarClient : public QObject
{
    Q_OBJECT

private slots:
    void newSettingsRestartTheLink()
    {
        QTemporaryDir dir;
        Config::instance()->fileName = dir.filePath(QStringLiteral("VeService.ini"));
        QTcpServer first, second;
        QVERIFY(first.listen(QHostAddress::LocalHost, 0));
        QVERIFY(second.listen(QHostAddress::LocalHost, 0));
        Config::instance()->setInt(QStringLiteral("NetTcpVarClient.HostPort"), first.serverPort());

        TreeNode base(nullptr);
        auto *client = new AppNetTcpVarClient(QStringLiteral("Velmora/Services/Applications"), &base);
        QCOMPARE(client->path(), QStringLiteral("Velmora/Services/Applications/AppNetTcpVarClient"));
        QCOMPARE(int(client->node()->configFlag), 1);
        QCOMPARE(int(client->node()->lockFlag), 0);
        // Rows change on the client's thread; their signals reach this thread queued.
        QString address;
        connect(client->node(), &TreeNode::signalTreeUpdate, this,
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
        delete client;
    }
};

QTEST_GUILESS_MAIN(TstAppNetTcpVarClient)
#include "tst_appnettcpvarclient.moc"
