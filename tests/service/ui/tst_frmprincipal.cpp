// The plain main window: it mirrors the component tree it starts, and its
// padlock check.
#include "service/core/FakeVarServer.h"

#include "common/Config.h"
#include "common/Logger.h"
#include "platform/PowerActions.h"
#include "service/core/TreeNode.h"
#include "service/core/VarClient.h"
#include "service/ui/DeveloperAccess.h"
#include "service/ui/FrmPrincipal.h"

#include <QApplication>
#include <QStandardItemModel>
#include <QTcpServer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <memory>

namespace {

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

QStandardItem *child(QStandardItem *parent, const QString &text)
{
    for (int r = 0; r < parent->rowCount(); ++r)
        if (parent->child(r)->text() == text)
            return parent->child(r);
    return nullptr;
}

QString cell(QStandardItem *first, int column)
{
    QStandardItem *parent = first->parent();
    return parent ? parent->child(first->row(), column)->text()
                  : first->model()->item(first->row(), column)->text();
}

QStringList promptAnswers;
QStringList promptLabels;

QString scriptedPrompt(QWidget *, const QString &, const QString &label, bool *ok)
{
    promptLabels << label;
    const QString answer = promptAnswers.isEmpty() ? QString() : promptAnswers.takeFirst();
    *ok = answer != QLatin1String("<cancel>");
    return *ok ? answer : QString();
}

} // namespace

class TstFrmPrincipal : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        Config::instance()->fileName = m_dir.filePath(QStringLiteral("VeService.ini"));
        m_port = freePort();
        Config::instance()->setInt(QStringLiteral("NetTcpVarClient.HostPort"), m_port);
        Config::instance()->setInt(QStringLiteral("DevServerNetTcp.BindPort"), freePort());
        Config::instance()->setInt(QStringLiteral("DevServerNetUdp.BindPort"), freePort());
        connect(Logger::instance(), &Logger::signalOnLogAppend, this, [this](const QString &line) { m_log << line; },
                Qt::DirectConnection);
        m_window = std::make_unique<FrmPrincipal>();
    }

    void cleanupTestCase()
    {
        m_window.reset();
        QVERIFY(m_log.last().endsWith(QStringLiteral("[EOF]")));
        QVERIFY(!FrmPrincipal::instance());
    }

    void mirrorsTheComponentTree()
    {
        QCOMPARE(FrmPrincipal::instance(), m_window.get());
        QStandardItemModel *model = m_window->model();
        QCOMPARE(model->columnCount(), 9);
        QCOMPARE(model->horizontalHeaderItem(0)->text(), QStringLiteral("Item"));
        QCOMPARE(model->horizontalHeaderItem(7)->text(), QStringLiteral("State"));
        QTRY_COMPARE(model->rowCount(), 1);
        QStandardItem *root = model->item(0);
        QCOMPARE(root->text(), QStringLiteral("Velmora"));
        QStandardItem *services = child(root, QStringLiteral("Services"));
        QVERIFY(services);
        QStandardItem *applications = child(services, QStringLiteral("Applications"));
        QVERIFY(applications);
        QVERIFY(child(services, QStringLiteral("Devices")));
        QTRY_VERIFY(child(applications, QStringLiteral("Plugin TCP Client")));
        QStandardItem *link = child(applications, QStringLiteral("Plugin TCP Client"));
        // With no plug-in listening, the link keeps trying.
        QTRY_COMPARE(cell(link, TreeColumnState), QStringLiteral("Wait"));
        QCOMPARE(cell(link, TreeColumnTag), QStringLiteral("Trying connect . . ."));
        QCOMPARE(cell(link, TreeColumnAddress), QStringLiteral("127.0.0.1:%1").arg(m_port));
        m_window->slotUpdateClock();
        QCOMPARE(m_window->identityText(), QStringLiteral("-- Engine Simulation Undefined or Not Connected --"));
    }

    void treeSignalsForUnknownOrRepeatedRowsAreIgnored()
    {
        QStandardItemModel *model = m_window->model();
        TreeNode top(nullptr);
        QCOMPARE(model->rowCount(), 2);
        m_window->slotTreeAppend(nullptr, &top, QString(), QStringLiteral("again"));
        QCOMPARE(model->rowCount(), 2);
        QCOMPARE(model->item(1)->text(), QStringLiteral("-- NONE --"));

        // A row whose base was never shown is not shown either, nor are its updates.
        TreeNode::setWindow(nullptr);
        auto hidden = std::make_unique<TreeNode>(nullptr);
        TreeNode::setWindow(m_window.get());
        {
            TreeNode orphan(hidden.get());
            orphan.setItem(QStringLiteral("orphan"));
            QCOMPARE(model->rowCount(), 2);
            QCOMPARE(model->item(1)->rowCount(), 0);
        }

        // Black on white changes the text only; other colours become brushes.
        top.setItem(QStringLiteral("Top"));
        top.setTag(QStringLiteral("plain"));
        QCOMPARE(model->item(1)->text(), QStringLiteral("Top"));
        QCOMPARE(model->item(1, 1)->text(), QStringLiteral("plain"));
        QCOMPARE(model->item(1, 1)->data(Qt::ForegroundRole), QVariant());
        top.setTag(QStringLiteral("alarm"), false, Qt::red, Qt::yellow);
        QCOMPARE(model->item(1, 1)->foreground().color(), QColor(Qt::red));
        QCOMPARE(model->item(1, 1)->background().color(), QColor(Qt::yellow));
        // Column 8 is the icon of column 0, never a text; beyond it nothing.
        top.setIcon(QStringLiteral("://FeatherIcons/cpu.svg"));
        QCOMPARE(model->item(1)->text(), QStringLiteral("Top"));
        m_window->slotTreeUpdate(&top, TreeColumn(9), QStringLiteral("x"), Qt::black, Qt::white);

        TreeNode below(&top);
        QCOMPARE(model->item(1)->rowCount(), 1);
    }

    void removedRowsGoAway()
    {
        QStandardItemModel *model = m_window->model();
        const int before = model->rowCount();
        {
            TreeNode top(nullptr);
            TreeNode below(&top);
            QCOMPARE(model->rowCount(), before + 1);
            QCOMPARE(model->item(before)->rowCount(), 1);
        }
        QCOMPARE(model->rowCount(), before);
    }

    // The link of this window never connects (no plug-in listens): the test plays
    // its part, turning the registry against an in-memory server.
    void identityAndServiceAction()
    {
        VarClient &client = *VarClient::instance();
        FakeVarServer server;
        auto text = [](const char *value) { return QByteArray(value).leftJustified(32, '\0'); };
        server.define(3, "uni.simulator.manufacturer.value", VarType::String, 32, VarAccess::Read).value = text("Microsoft");
        server.define(3, "uni.simulator.product.value", VarType::String, 32, VarAccess::Read).value = text("Flight Simulator 2020");
        server.define(3, "uni.simulator.version.value", VarType::String, 32, VarAccess::Read).value = text("1.36");
        FakeVarServer::Var &action =
            server.define(3, "uni.system.general.action.service.value", VarType::UInt8, 1, VarAccess::ReadWrite);
        action.value = QByteArray(1, '\2');   // left over from before the connection
        QVERIFY(server.turn(client));
        // The window's own one-second clock would slip ticks in between the
        // test's (two reboots a moment apart): the test gives every tick itself.
        QTimer *clock = windowClock();
        QVERIFY(clock);
        clock->stop();
        const auto restart = qScopeGuard([clock] { clock->start(); });
        client.setConnected(true);
        PowerActions::clearRecorded();

        // The first five connected ticks clear the action.
        for (int tick = 0; tick < 5; ++tick) {
            m_window->slotUpdateClock();
            QVERIFY(server.turn(client));
        }
        QCOMPARE(server.var(3, "uni.system.general.action.service.value").value, QByteArray(1, '\0'));
        QCOMPARE(server.writes.count(QByteArray(1, '\0')), 5);
        QCOMPARE(m_window->identityText(), QStringLiteral("Microsoft Flight Simulator 2020 - 1.36 "));

        // From the sixth on, a 2 written by another client schedules a reboot 3000 ms later.
        server.var(3, "uni.system.general.action.service.value").value = QByteArray(1, '\2');
        m_window->slotUpdateClock();
        QVERIFY(server.turn(client));
        m_window->slotUpdateClock();
        QVERIFY(PowerActions::recorded().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(PowerActions::recorded().size(), 1, 5000);
        QCOMPARE(PowerActions::recorded().first().kind, quint16(PowerActions::Reboot));

        client.setConnected(false);
        m_window->slotUpdateClock();
        QCOMPARE(m_window->identityText(), QStringLiteral("-- Engine Simulation Undefined or Not Connected --"));
    }

    void padlock()
    {
        DeveloperAccess::setPrompt(scriptedPrompt);
        qputenv("IN_DEVELOPER_MODE", "TrUe");
        QVERIFY(DeveloperAccess::isDeveloperMode());
        QCOMPARE(DeveloperAccess::requestUnlock(nullptr, QStringLiteral("Password for unlock system:")), 2);
        QVERIFY(promptLabels.isEmpty());
        for (const char *off : {" true", "true ", "yes", ""}) {
            qputenv("IN_DEVELOPER_MODE", off);
            QVERIFY2(!DeveloperAccess::isDeveloperMode(), off);
        }
        qunsetenv("IN_DEVELOPER_MODE");
        QVERIFY(!DeveloperAccess::isDeveloperMode());

        // No code is built in: the first unlock asks for a new one and keeps only its hash.
        const QString label = QStringLiteral("Password for unlock system:");
        promptAnswers = {QStringLiteral("<cancel>"), QString(), QStringLiteral("s3cret"), QStringLiteral("<cancel>"),
                         QString(), QStringLiteral("S3cret"), QStringLiteral("s3cret")};
        QCOMPARE(DeveloperAccess::requestUnlock(nullptr, label), 0);
        QCOMPARE(DeveloperAccess::requestUnlock(nullptr, label), 0);
        QCOMPARE(DeveloperAccess::requestUnlock(nullptr, label), 2);
        const QString stored = Config::instance()->getString(QStringLiteral("DeveloperAccess.Code"), QString());
        QVERIFY(stored.startsWith(QStringLiteral("pbkdf2-sha256$")));
        QVERIFY(!stored.contains(QStringLiteral("s3cret")));
        QVERIFY(promptLabels.at(0) != label);
        QCOMPARE(DeveloperAccess::requestUnlock(nullptr, label), 0);
        QCOMPARE(DeveloperAccess::requestUnlock(nullptr, label), 0);
        QCOMPARE(DeveloperAccess::requestUnlock(nullptr, label), 1);
        QCOMPARE(DeveloperAccess::requestUnlock(nullptr, label), 2);
        QCOMPARE(promptLabels.last(), label);
        // The same code hashes differently each time (salted).
        QVERIFY(DeveloperAccess::hashCode(QStringLiteral("a")) != DeveloperAccess::hashCode(QStringLiteral("a")));
        QVERIFY(!DeveloperAccess::matches(QStringLiteral("a"), QStringLiteral("pbkdf2-sha256$1$zz$")));
        DeveloperAccess::setPrompt(nullptr);
    }

private:
    QTimer *windowClock() const
    {
        QList<QTimer *> clocks;
        for (QTimer *timer : m_window->findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly))
            if (timer->isActive() && timer->interval() == 1000)
                clocks << timer;
        return clocks.size() == 1 ? clocks.first() : nullptr;
    }

    QTemporaryDir m_dir;
    quint16 m_port = 0;
    QStringList m_log;
    std::unique_ptr<FrmPrincipal> m_window;
};

QTEST_MAIN(TstFrmPrincipal)
#include "tst_frmprincipal.moc"
