// The variable debuggers against the plug-in program and the simulator
// stand-in: values set with simctl show within the refresh, values typed by
// hand reach the simulator, the search, the statistics and the copy key.
#include "plugin/simconnect/SimRig.h"

#include "catalog/VarCatalog.h"
#include "catalog/VarClient.h"
#include "catalog/VarLocks.h"
#include "catalog/VarNode.h"
#include "catalog/VarRecord.h"
#include "common/Logger.h"
#include "service/core/NetTcpVarClient.h"
#include "service/ui/FrmVarClientDebugger.h"
#include "service/ui/FrmVarsDebugger.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <memory>

using SimRigTools::waitFor;

namespace {

// Columns of the client debugger.
enum { Idx, Offset, Provider, VarName, Type, Size, Oper, Read, Write, RxRead, TxWrite };
// Columns of the catalogue debugger.
enum { Description, Operation, VarType_, VarSize, ValueRead, ValueWrite, FsMark, XpMark };

QString statistics(QDialog *window)
{
    const QList<QLabel *> labels = window->findChild<QStatusBar *>()->findChildren<QLabel *>();
    return labels.isEmpty() ? QString() : labels.first()->text();
}

// The client debugger's row of a record, by its name without prefix.
int clientRow(FrmVarClientDebugger &window, const QString &name)
{
    for (int r = 0; r < window.model()->rowCount(); ++r)
        if (window.model()->item(r, VarName)->text() == name)
            return r;
    return -1;
}

QString clientCell(FrmVarClientDebugger &window, const QString &name, int column)
{
    const int row = clientRow(window, name);
    return row < 0 ? QStringLiteral("<no row>") : window.model()->item(row, column)->text();
}

// The catalogue debugger's cell of a variable, by catalogue id.
QStandardItem *varCell(FrmVarsDebugger &window, int id, int column)
{
    const QString description = QStringLiteral("var:%1").arg(QLatin1String(VarCatalog::row(id)->name));
    QStandardItemModel *model = window.model();
    for (int b = 0; b < model->rowCount(); ++b)
        for (int g = 0; g < model->item(b)->rowCount(); ++g) {
            QStandardItem *group = model->item(b)->child(g);
            for (int v = 0; v < group->rowCount(); ++v)
                if (group->child(v, Description)->text() == description)
                    return group->child(v, column);
        }
    return nullptr;
}

// Every visible row of a proxy, depth first, as the text of its first column.
void visibleRows(const QAbstractItemModel *model, const QModelIndex &parent, QStringList &rows)
{
    for (int r = 0; r < model->rowCount(parent); ++r) {
        const QModelIndex index = model->index(r, 0, parent);
        rows << index.data().toString();
        visibleRows(model, index, rows);
    }
}

void pressCopy(QWidget *target)
{
    QTest::keyClick(target, Qt::Key_C, Qt::ControlModifier);
}

} // namespace

class TstVarDebuggers : public QObject
{
    Q_OBJECT

    std::unique_ptr<SimRig> m_rig;
    std::unique_ptr<NetTcpVarClient> m_link;
    VarClient *m_client = nullptr;
    VarNode *m_altitude = nullptr;
    VarNode *m_master = nullptr;

    QString simctl(const QStringList &args) { return m_rig->simctl(args); }

    bool registered(VarNode *node)
    {
        QMutexLocker lock(&VarLocks::value());
        return node->record()->id != 0;
    }

private slots:
    void initTestCase()
    {
        Logger::instance()->fileName = QDir::temp().filePath(QStringLiteral("service.log"));
        m_rig = std::make_unique<SimRig>();
        QVERIFY(m_rig->startSimulator());
        QVERIFY(m_rig->startPlugin());
        m_client = VarClient::instance();
        m_altitude = m_client->getVarNode("scvar:PLANE ALTITUDE;Feet;FLOAT64", true);
        m_master = m_client->getVarNode("scevent:AP_MASTER", false);
        m_client->getVarNode("var:uni.nope", false);
        m_link = std::make_unique<NetTcpVarClient>(22, QStringLiteral("1.0.0.0"));
        m_link->port = m_rig->port;
        m_link->startLink();
        QVERIFY(waitFor([&] { return m_client->isConnected() && registered(m_altitude) && registered(m_master); },
                        15000));
    }

    void cleanupTestCase()
    {
        if (m_link) {
            m_link->stop();
            QVERIFY(m_link->wait(10000));
        }
        m_rig.reset();
    }

    // One row per record as it stood at opening, with the registration the
    // plug-in returned; an unknown name counts invalid and shows "none".
    void clientDebuggerRows()
    {
        FrmVarClientDebugger window;
        QCOMPARE(window.objectName(), QStringLiteral("FrmVarClientDebugger"));
        QCOMPARE(window.windowTitle(), QStringLiteral("VarClient Debugger"));
        QCOMPARE(window.size(), QSize(950, 600));
        QVERIFY(window.testAttribute(Qt::WA_DeleteOnClose));
        window.setAttribute(Qt::WA_DeleteOnClose, false); // on the stack here
        QCOMPARE(window.model()->rowCount(), m_client->recordCount());
        QStringList headers;
        for (int c = 0; c < window.model()->columnCount(); ++c)
            headers << window.model()->horizontalHeaderItem(c)->text();
        QCOMPARE(headers, QStringList({"Idx", "Offset", "Provider", "VarName", "Type", "Size", "Oper", "Read", "Write",
                                       "RX Read", "TX Write", ""}));

        const QString altitude = QStringLiteral("PLANE ALTITUDE;Feet;FLOAT64");
        const VarRecord *record = m_altitude->record();
        QCOMPARE(clientCell(window, altitude, Provider), QStringLiteral("scvar:"));
        QCOMPARE(clientCell(window, altitude, Offset), QString::number(record->id));
        QCOMPARE(clientCell(window, altitude, Type), QLatin1String(varTypeName(record->type)));
        QCOMPARE(clientCell(window, altitude, Idx), QString::number(clientRow(window, altitude)));
        QCOMPARE(clientCell(window, QStringLiteral("uni.nope"), Offset), QStringLiteral("0"));
        QCOMPARE(clientCell(window, QStringLiteral("uni.nope"), Type), QStringLiteral("none"));
        QCOMPARE(clientCell(window, QStringLiteral("uni.nope"), Oper), QStringLiteral("none"));
        QCOMPARE(statistics(&window), QString::asprintf("Statistics | valid: %d | invalid: %d", window.validCount(),
                                                        window.invalidCount()));
        QVERIFY(window.invalidCount() >= 1);
        QCOMPARE(window.validCount() + window.invalidCount(), m_client->recordCount());
        QTest::qWait(200);
        QCOMPARE(clientCell(window, QStringLiteral("uni.nope"), Read), QString());
        QCOMPARE(clientCell(window, QStringLiteral("uni.nope"), Write), QString());

        // A record made after opening gets no row.
        const int rows = window.model()->rowCount();
        m_client->getVarNode("var:varbase.general.version", false);
        QTest::qWait(200);
        QCOMPARE(window.model()->rowCount(), rows);
    }

    // Values move within the refresh; the write-only event shows its last
    // value and sends nothing until written; two windows refresh apart.
    void clientDebuggerValues()
    {
        FrmVarClientDebugger first;
        first.setAttribute(Qt::WA_DeleteOnClose, false);
        // A reader, as a script would be: the client reads again only what
        // was asked for since its last read.
        QTimer reader;
        connect(&reader, &QTimer::timeout, this, [this] { m_altitude->getDouble(); });
        reader.start(20);
        const QString altitude = QStringLiteral("PLANE ALTITUDE;Feet;FLOAT64");
        const QString master = QStringLiteral("AP_MASTER");
        simctl({QStringLiteral("set"), QStringLiteral("PLANE ALTITUDE"), QStringLiteral("1234.5")});
        QTRY_COMPARE_WITH_TIMEOUT(clientCell(first, altitude, Read), QStringLiteral("1234.500000"), 10000);
        QVERIFY(clientCell(first, altitude, RxRead).toLongLong() > 0);
        QCOMPARE(clientCell(first, master, Read), QString());
        QTRY_COMPARE(clientCell(first, master, Write), QStringLiteral("0"));
        QCOMPARE(clientCell(first, master, TxWrite), QString());

        FrmVarClientDebugger second;
        second.setAttribute(Qt::WA_DeleteOnClose, false);
        simctl({QStringLiteral("set"), QStringLiteral("PLANE ALTITUDE"), QStringLiteral("-12.25")});
        QTRY_COMPARE_WITH_TIMEOUT(clientCell(first, altitude, Read), QStringLiteral("-12.250000"), 10000);
        QTRY_COMPARE(clientCell(second, altitude, Read), QStringLiteral("-12.250000"));

        simctl({QStringLiteral("events"), QStringLiteral("--clear")});
        m_master->setUInt32(1);
        QTRY_COMPARE(clientCell(first, master, Write), QStringLiteral("1"));
        QTRY_COMPARE_WITH_TIMEOUT(clientCell(second, master, TxWrite), QStringLiteral("1"), 10000);
        QVERIFY(waitFor([&] { return simctl({QStringLiteral("events")}).contains(QStringLiteral("AP_MASTER 1")); }));
    }

    // The search keeps rows holding the text in any column, case-sensitively;
    // Ctrl+C copies the current cell, or an empty text without one; no other
    // key reaches the dialog (Escape does not close it).
    void searchAndCopy()
    {
        FrmVarClientDebugger window;
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.show();
        auto *search = window.findChild<QLineEdit *>(QStringLiteral("edSearch"));
        auto *tree = window.findChild<QTreeView *>(QStringLiteral("treeView"));
        QCOMPARE(tree->model(), window.proxy());
        search->setText(QStringLiteral("scvar:"));
        QCOMPARE(window.proxy()->rowCount(), 1);
        search->setText(QStringLiteral("SCVAR:"));
        QCOMPARE(window.proxy()->rowCount(), 0);
        search->setText(QStringLiteral("var:"));
        QStringList rows;
        for (int r = 0; r < window.proxy()->rowCount(); ++r)
            rows << window.proxy()->index(r, Provider).data().toString();
        QVERIFY(rows.contains(QStringLiteral("var:")) && rows.contains(QStringLiteral("scvar:")));
        QVERIFY(!rows.contains(QStringLiteral("scevent:")));
        search->clear();
        QCOMPARE(window.proxy()->rowCount(), window.model()->rowCount());

        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        const int row = clientRow(window, QStringLiteral("AP_MASTER"));
        tree->setCurrentIndex(window.proxy()->index(row, Provider));
        pressCopy(tree);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("scevent:"));
        tree->setCurrentIndex(QModelIndex());
        pressCopy(&window);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString());

        QTest::keyClick(&window, Qt::Key_Escape);
        QTest::keyClick(&window, Qt::Key_Return);
        QVERIFY(window.isVisible());
    }

    // The catalogue as blocks, groups and 805 variable rows, with the
    // statistics of both plug-ins' support marks.
    void catalogueTree()
    {
        FrmVarsDebugger window;
        QCOMPARE(window.objectName(), QStringLiteral("FrmVarsDebugger"));
        QCOMPARE(window.windowTitle(), QStringLiteral("Vars Debugger"));
        QCOMPARE(window.size(), QSize(950, 600));
        QVERIFY(!window.testAttribute(Qt::WA_DeleteOnClose));
        QStandardItemModel *model = window.model();
        int variables = 0;
        QString last;
        for (int b = 0; b < model->rowCount(); ++b)
            for (int g = 0; g < model->item(b)->rowCount(); ++g) {
                variables += model->item(b)->child(g)->rowCount();
                QStandardItem *group = model->item(b)->child(g);
                last = group->child(group->rowCount() - 1)->text();
            }
        QCOMPARE(variables, 805);
        QCOMPARE(model->item(0)->text(), QLatin1String(VarCatalog::blockName(VarCatalog::row(1)->block)));
        QCOMPARE(model->item(0)->child(0)->text(), QLatin1String(VarCatalog::groupName(VarCatalog::row(1)->group)));
        QCOMPARE(last, QStringLiteral("var:%1").arg(QLatin1String(VarCatalog::row(805)->name)));
        QStringList headers;
        for (int c = 0; c < model->columnCount(); ++c)
            headers << model->horizontalHeaderItem(c)->text();
        QCOMPARE(headers, QStringList({"Description", "Operation", "Type", "Size", "Value Read", "Value Write",
                                       "FS/P3D", "XPlane", ""}));

        int fs = 0, xp = 0;
        for (int id = 1; id <= 805; ++id) {
            const QString fsMark = varCell(window, id, FsMark)->text();
            const VarSupportRow *support = VarCatalog::support(VarPlugin::SimConnect, id);
            const QString expected = !support ? QString()
                                     : support->readable && support->writable ? QStringLiteral("R/W")
                                     : support->readable ? QStringLiteral("R")
                                     : support->writable ? QStringLiteral("W") : QString();
            QCOMPARE(fsMark, expected);
            fs += fsMark.isEmpty() ? 0 : 1;
            xp += varCell(window, id, XpMark)->text().isEmpty() ? 0 : 1;
        }
        QCOMPARE(statistics(&window), QString::asprintf("Statistics of variables, total: 805, fs:%d, xp:%d.", fs, xp));

        // Cells by access: a read-only variable has no write cell, and so on.
        QStandardItem *readOnly = varCell(window, 1, ValueWrite);
        QVERIFY(!readOnly->isEditable() && readOnly->data(FrmVarsDebugger::KindRole).isNull());
        QStandardItem *read = varCell(window, 14, ValueRead);
        QVERIFY(read->isCheckable() && read->checkState() == Qt::Unchecked);
        QCOMPARE(read->background().color(), QColor(0xee, 0xee, 0xee));
        QCOMPARE(read->data(FrmVarsDebugger::KindRole).toInt(), 0);
        QCOMPARE(read->data(FrmVarsDebugger::IdRole).toInt(), 14);
        QStandardItem *write = varCell(window, 14, ValueWrite);
        QVERIFY(write->isEditable());
        QCOMPARE(write->data(FrmVarsDebugger::KindRole).toInt(), 1);
        QCOMPARE(varCell(window, 14, Operation)->text(), QStringLiteral("R/W"));
        QCOMPARE(varCell(window, 14, VarType_)->text(), QStringLiteral("int16"));
        QCOMPARE(varCell(window, 14, VarSize)->text(), QStringLiteral("2"));

        // "R/W" keeps the rows saying so anywhere, with their group and block.
        window.findChild<QLineEdit *>(QStringLiteral("edSearch"))->setText(QStringLiteral("R/W"));
        QStringList rows;
        visibleRows(window.proxy(), QModelIndex(), rows);
        QVERIFY(rows.contains(QStringLiteral("var:varbase.dummy.data_int16")));
        QVERIFY(rows.contains(QLatin1String(VarCatalog::groupName(VarGroup::VarBaseDummy))));
        QVERIFY(rows.contains(QLatin1String(VarCatalog::blockName(VarBlock::VarBase))));
        QVERIFY(!rows.contains(QStringLiteral("var:varbase.general.name")));
        window.findChild<QLineEdit *>(QStringLiteral("edSearch"))->setText(QStringLiteral("r/w"));
        rows.clear();
        visibleRows(window.proxy(), QModelIndex(), rows);
        QVERIFY(rows.isEmpty());
    }

    // A ticked read cell follows the simulator; a value typed into the write
    // cell reaches it; unticked, the last text stays. Closed, the window only
    // hides and goes on reading.
    void catalogueWatchAndWrite()
    {
        FrmVarsDebugger window;
        window.show();
        const int altitude = VarCatalog::find("uni.plane.altitude.feet");
        QVERIFY(altitude > 0);
        QStandardItem *read = varCell(window, altitude, ValueRead);
        read->setCheckState(Qt::Checked);
        QCOMPARE(window.watched(), QList<int>({altitude}));
        simctl({QStringLiteral("set"), QStringLiteral("PLANE ALTITUDE"), QStringLiteral("3000.25")});
        QTRY_COMPARE_WITH_TIMEOUT(read->text(), QStringLiteral("3000.250000"), 10000);

        varCell(window, altitude, ValueWrite)->setText(QStringLiteral("2500.5"));
        QVERIFY(waitFor([&] { return simctl({QStringLiteral("get"), QStringLiteral("PLANE ALTITUDE")}) == QLatin1String("2500.5"); },
                        10000));
        QTRY_COMPARE_WITH_TIMEOUT(read->text(), QStringLiteral("2500.500000"), 10000);

        window.close();
        QVERIFY(!window.isVisible());
        simctl({QStringLiteral("set"), QStringLiteral("PLANE ALTITUDE"), QStringLiteral("10")});
        QTRY_COMPARE_WITH_TIMEOUT(read->text(), QStringLiteral("10.000000"), 10000);

        read->setCheckState(Qt::Unchecked);
        QVERIFY(window.watched().isEmpty());
        simctl({QStringLiteral("set"), QStringLiteral("PLANE ALTITUDE"), QStringLiteral("20")});
        QTest::qWait(300);
        QCOMPARE(read->text(), QStringLiteral("10.000000"));
    }

    // Values through the plug-in's memory variables, one per type: what fits
    // the type is written and read back; what does not is refused, the cell
    // shows the last value written, and the variable keeps its value.
    void catalogueTypedWrites_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");   // read back, or empty when refused
        QTest::newRow("int8") << "varbase.dummy.data_int8" << "-5" << "-5";
        QTest::newRow("int8 too large") << "varbase.dummy.data_int8" << "200" << "";
        QTest::newRow("uint8 negative") << "varbase.dummy.data_uint8" << "-1" << "";
        QTest::newRow("int16") << "varbase.dummy.data_int16" << "-32768" << "-32768";
        QTest::newRow("int16 too large") << "varbase.dummy.data_int16" << "40000" << "";
        QTest::newRow("uint16 word") << "varbase.dummy.data_uint16" << "twelve" << "";
        QTest::newRow("uint32 above int32") << "varbase.dummy.data_uint32" << "4294967295" << "4294967295";
        QTest::newRow("uint32 too large") << "varbase.dummy.data_uint32" << "4294967296" << "";
        QTest::newRow("int64 above int32") << "varbase.dummy.data_int64" << "-5000000000" << "-5000000000";
        QTest::newRow("uint64 top") << "varbase.dummy.data_uint64" << "18446744073709551615" << "18446744073709551615";
        QTest::newRow("uint64 negative") << "varbase.dummy.data_uint64" << "-1" << "";
        QTest::newRow("float") << "varbase.dummy.data_float" << "1.5" << "1.500000";
        QTest::newRow("float word") << "varbase.dummy.data_float" << "abc" << "";
        QTest::newRow("float nan") << "varbase.dummy.data_float" << "nan" << "";
        QTest::newRow("float beyond") << "varbase.dummy.data_float" << "1e39" << "";
        QTest::newRow("double") << "varbase.dummy.data_double" << "-0.125" << "-0.125000";
        QTest::newRow("double inf") << "varbase.dummy.data_double" << "inf" << "";
        QTest::newRow("string") << "varbase.dummy.data_string" << "héllo" << "héllo";
        QTest::newRow("string 63 bytes") << "varbase.dummy.data_string" << QString(63, QLatin1Char('s'))
                                         << QString(63, QLatin1Char('s'));
        QTest::newRow("string 64 bytes") << "varbase.dummy.data_string" << QString(64, QLatin1Char('t')) << "";
        QTest::newRow("string 32 two-byte") << "varbase.dummy.data_string" << QString(32, QChar(0xe9)) << "";
    }

    void catalogueTypedWrites()
    {
        QFETCH(QString, name);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        FrmVarsDebugger window;
        const int id = VarCatalog::find(name.toLatin1().constData());
        QVERIFY(id > 0);
        QStandardItem *read = varCell(window, id, ValueRead);
        QStandardItem *write = varCell(window, id, ValueWrite);
        read->setCheckState(Qt::Checked);
        const VarType type = VarCatalog::row(id)->type;
        const QString zero = type == VarType::Float || type == VarType::Double ? QStringLiteral("0.000000")
                                                                               : QStringLiteral("0");
        write->setText(QStringLiteral("0"));
        QTRY_COMPARE_WITH_TIMEOUT(read->text(), zero, 10000);
        write->setText(typed);
        if (shown.isEmpty()) {
            QCOMPARE(write->text(), QStringLiteral("0"));
            QTest::qWait(300);
            QCOMPARE(read->text(), zero);
        } else {
            QCOMPARE(write->text(), typed);
            QTRY_COMPARE_WITH_TIMEOUT(read->text(), shown, 10000);
        }
        read->setCheckState(Qt::Unchecked);
    }
};

QTEST_MAIN(TstVarDebuggers)
#include "tst_vardebuggers.moc"
