// Tree rows: what reaches the window, from which thread, in which order.
#include "service/core/TreeNode.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <memory>

// Stands in for the main window: records every call of its three tree slots.
class RecordingWindow : public QObject
{
    Q_OBJECT

public:
    // One entry per slot call, in arrival order; a node is named n0, n1 and so on in the order of
    // its first append, and a node never appended shows as "?".
    QStringList calls;

public slots:
    // The new name's number is the count of names already held, so the first append after reset is
    // n0 and the next n1.
    void slotTreeAppend(TreeNode *base, TreeNode *current, const QString &icon, const QString &text)
    {
        Q_UNUSED(base)
        Q_UNUSED(icon)
        names.insert(current, QStringLiteral("n%1").arg(names.size()));
        calls << QStringLiteral("append %1 %2").arg(name(current), text);
    }
    void slotTreeRemove(TreeNode *current) { calls << QStringLiteral("remove %1").arg(name(current)); }
    void slotTreeUpdate(TreeNode *current, TreeColumn column, const QString &text, const QColor &fg, const QColor &bg)
    {
        Q_UNUSED(fg)
        Q_UNUSED(bg)
        calls << QStringLiteral("update %1 %2 %3").arg(name(current)).arg(int(column)).arg(text);
        // Remembers the thread that ran the latest update, so a test can check whether rows made
        // on a worker were delivered on the window's thread.
        onThread = QThread::currentThread();
    }

public:
    void reset() { calls.clear(); names.clear(); }
    QThread *onThread = nullptr;

private:
    QString name(TreeNode *node) const { return names.value(node, QStringLiteral("?")); }
    QHash<TreeNode *, QString> names;
};

class TstTreeNode : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function: it registers the recorder as the window and empties calls
    // and names, so numbering starts again at n0.
    void init() { TreeNode::setWindow(&window); window.reset(); }
    void cleanup() { TreeNode::setWindow(nullptr); }

    // A setter emits only when the value differs from the stored one; passing true as the last
    // argument emits anyway, which is why the count goes from 1 to 2 on the third setTag.
    void unchangedValuesAreSuppressedUnlessForced()
    {
        TreeNode node(nullptr);
        QSignalSpy spy(&node, &TreeNode::signalTreeUpdate);
        node.setTag(QStringLiteral("a"));
        node.setTag(QStringLiteral("a"));
        QCOMPARE(spy.count(), 1);
        node.setTag(QStringLiteral("a"), true);
        QCOMPARE(spy.count(), 2);
        node.setRxTx(0);            // the initial value
        node.setState(0);
        QCOMPARE(spy.count(), 2);
        node.setIO(5, false, Qt::red, Qt::yellow);
        // Arguments 1 to 4 of signalTreeUpdate are the column, the text, the foreground and the
        // background colour.
        QCOMPARE(spy.last().at(1).value<TreeColumn>(), TreeColumnIO);
        QCOMPARE(spy.last().at(2).toString(), QStringLiteral("5"));
        QCOMPARE(spy.last().at(3).value<QColor>(), QColor(Qt::red));
        QCOMPARE(spy.last().at(4).value<QColor>(), QColor(Qt::yellow));
        node.setIcon(QStringLiteral("://FeatherIcons/cpu.svg"));
        QCOMPARE(spy.last().at(1).value<TreeColumn>(), TreeColumnIcon);
    }

    void activeAndStateTexts_data()
    {
        QTest::addColumn<quint64>("msecs");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << quint64(0) << QStringLiteral(" 0, 00:00:00");
        // (86400 + 3600 + 60 + 1) * 1000 = 90061000 ms, which is 1 day, 1 h, 1 min and 1 s; the
        // day count is padded with a space to two characters.
        QTest::newRow("d h m s") << quint64((86400 + 3600 + 60 + 1) * 1000ULL) << QStringLiteral(" 1, 01:01:01");
        // 999 ms is cut down to 0 s, not rounded up.
        QTest::newRow("just under a second") << quint64(999) << QStringLiteral(" 0, 00:00:00");
        QTest::newRow("12 days") << quint64(12ULL * 86400 * 1000 + 59 * 1000) << QStringLiteral("12, 00:00:59");
    }
    void activeAndStateTexts()
    {
        QFETCH(quint64, msecs);
        QFETCH(QString, text);
        QCOMPARE(TreeNode::activeText(msecs), text);
        // States 1 to 5 have names; 0, 6 and -1 all give an empty text.
        const QStringList states = {QString(), "Wait", "On", "Busy", "Off", "Not", QString()};
        for (int s = 0; s < states.size(); ++s)
            QCOMPARE(TreeNode::stateText(s), states[s]);
        QCOMPARE(TreeNode::stateText(-1), QString());
    }

    void actionsReachTheOwner()
    {
        TreeNode node(nullptr);
        QSignalSpy spy(&node, &TreeNode::signalAction);
        node.actionConfig();
        node.actionEdit();
        node.actionInfo();
        QCOMPARE(spy.count(), 3);
        // Each action sends its own index: actionConfig sends 0 and actionInfo sends 2.
        QCOMPARE(spy.at(0).at(0).toInt(), 0);
        QCOMPARE(spy.at(2).at(0).toInt(), 2);
        QCOMPARE(int(node.lockFlag), 1);
        QCOMPARE(int(node.configFlag), 0);
    }

    void workerThreadRowsArriveQueuedAndInOrder()
    {
        TreeNode base(nullptr);
        // Lets the queued append for base arrive first, so base is named n0 and the worker's row
        // n1; calls.mid(1) below then drops the append of base.
        QCoreApplication::processEvents();
        // The row is made, changed and deleted on a worker thread.
        std::unique_ptr<QThread> worker(QThread::create([&base] {
            auto *row = new TreeNode(&base);
            row->setItem(QStringLiteral("Board"));
            row->setTag(QStringLiteral("Running"));
            row->setState(2);
            delete row;
        }));
        worker->start();
        // The worker has finished, the delete included, before the window's thread has run any of
        // the queued slots.
        QVERIFY(worker->wait(5000));
        // Nothing reached the window yet: the signals wait in its thread's queue.
        QVERIFY(!window.calls.join('\n').contains("Board"));
        // Six calls are expected: the append of base plus the row's append, three updates and its
        // remove.
        QTRY_VERIFY(window.calls.size() >= 6);
        // Columns 0, 1 and 7 are item, tag and state; state 2 shows as "On", as in stateText. The
        // append carries the row's initial text.
        QCOMPARE(window.calls.mid(1), (QStringList{"append n1 -- NONE --", "update n1 0 Board", "update n1 1 Running",
                                                 "update n1 7 On", "remove n1"}));
        // The updates made on the worker ran in the test's own thread.
        QCOMPARE(window.onThread, QThread::currentThread());
    }

private:
    RecordingWindow window;
};

QTEST_GUILESS_MAIN(TstTreeNode)
#include "tst_treenode.moc"
