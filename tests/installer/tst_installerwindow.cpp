// The installer's window offscreen: its form, the tree the modules fill, the
// buttons, the log tab, the clock and the close question.
#include "InstallerFixture.h"

#include "common/Logger.h"
#include "installer/FrmPrincipal.h"
#include "installer/TreeNode.h"

#include <QAction>
#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>

#include <memory>

using namespace Installer;

namespace {

// Answers the next modal box with `button` and keeps its title and text.
class BoxAnswer : public QObject
{
public:
    // A 20 ms timer looks for the active modal widget while the box's nested event loop runs.
    // Every box it finds while this object lives is recorded as "title / text" and closed with
    // m_button.
    explicit BoxAnswer(QMessageBox::StandardButton button)
        : m_button(button)
    {
        connect(&m_poll, &QTimer::timeout, this, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            seen << box->windowTitle() + QStringLiteral(" / ") + box->text();
            // done ends the box's exec with m_button as its result, so the code that opened the
            // box reads that answer.
            box->done(m_button);
        });
        m_poll.start(20);
    }
    QStringList seen;

private:
    QMessageBox::StandardButton m_button;
    QTimer m_poll;
};

// env is declared after root, so root is built first and the environment can read from it. open()
// is a separate step so tests can load demo data into root before the window scans it.
struct Window
{
    FakeRoot root;
    InstallerEnvironment env = root.environment();
    std::unique_ptr<FrmPrincipal> window;

    void open() { window = std::make_unique<FrmPrincipal>(env); }
    QStandardItemModel *model() const { return window->model(); }
    template <typename T> T *child(const char *name) const { return window->findChild<T *>(QLatin1String(name)); }
};

// The rows under an item, one line each: name | location | status | tick.
QStringList rowsUnder(const QStandardItem *parent)
{
    QStringList out;
    for (int r = 0; r < parent->rowCount(); ++r) {
        const QStandardItem *location = parent->child(r, 1);
        QString tick = QStringLiteral("-");
        if (location->isCheckable())
            tick = location->checkState() == Qt::Checked ? QStringLiteral("x") : QStringLiteral("o");
        out << QStringList{parent->child(r, 0)->text(), location->text(), parent->child(r, 2)->text(), tick}.join(" | ");
    }
    return out;
}

// The model's only top item holds two groups: child 0 for the plugins and child 1 for the
// packages.
QStandardItem *groupRow(QStandardItemModel *model, int group) { return model->item(0)->child(group); }

} // namespace

class TstInstallerWindow : public QObject
{
    Q_OBJECT

private:
    LogCapture m_log;

private slots:
    void initTestCase()
    {
        // The tests below answer real modal boxes with BoxAnswer, so this variable is cleared in
        // case it was inherited.
        qunsetenv("VE_TEST_MSGBOX");
        QApplication::setApplicationName(QStringLiteral("Velmora Installer"));
        QApplication::setApplicationVersion(QStringLiteral("1.0.0.0"));
    }

    // Runs before each test. Clearing the logger's file name keeps a log file set by one test from
    // being written by the next.
    void init() { Logger::instance()->fileName.clear(); }

    void form()
    {
        Window w;
        w.open();
        QCOMPARE(w.window->objectName(), QStringLiteral("FrmPrincipal"));
        QCOMPARE(w.window->size(), QSize(1024, 768));
        QCOMPARE(w.window->windowTitle(), QStringLiteral("Velmora Installer v1.0.0.0"));
        QCOMPARE(FrmPrincipal::instance(), w.window.get());

        // name, class, parent, and its place in the parent's grid (row, column, columns) when it has one.
        struct Place { const char *name; const char *kind; const char *parent; int row, column, span; };
        const Place places[] = {
            {"centralWidget", "QWidget", "FrmPrincipal", -1, -1, -1},
            {"groupBox_3", "QGroupBox", "centralWidget", 0, 0, 1},
            {"tabWidget", "QTabWidget", "centralWidget", 1, 0, 2},
            {"treeView", "QTreeView", "tabTree", 0, 0, 2},
            {"btnInstall", "QPushButton", "tabTree", -1, -1, -1},
            {"btnUninstall", "QPushButton", "tabTree", -1, -1, -1},
            {"log", "QPlainTextEdit", "tabLog", 0, 0, 1},
            {"menuBar", "QMenuBar", "FrmPrincipal", -1, -1, -1},
            {"menuActions", "QMenu", "menuBar", -1, -1, -1},
            {"menuHelp", "QMenu", "menuBar", -1, -1, -1},
            {"mainToolBar", "QToolBar", "FrmPrincipal", -1, -1, -1},
            {"statusBar", "QStatusBar", "FrmPrincipal", -1, -1, -1},
        };
        for (const Place &p : places) {
            auto *widget = w.child<QWidget>(p.name);
            QVERIFY2(widget, p.name);
            QCOMPARE(widget->metaObject()->className(), p.kind);
            QCOMPARE(widget->parentWidget()->objectName(), QLatin1String(p.parent));
            if (p.row < 0)
                continue;
            // Each widget with a grid place must sit in a parent whose layout is a QGridLayout.
            auto *grid = qobject_cast<QGridLayout *>(widget->parentWidget()->layout());
            QVERIFY2(grid, p.name);
            int row, column, rows, columns;
            grid->getItemPosition(grid->indexOf(widget), &row, &column, &rows, &columns);
            QCOMPARE((QList<int>{row, column, columns}), (QList<int>{p.row, p.column, p.span}));
        }
        for (const char *name : {"gridLayout", "gridLayout_3", "gridLayout_4"}) {
            auto *grid = w.child<QGridLayout>(name);
            QVERIFY2(grid, name);
            QCOMPARE(grid->spacing(), 6);
            QCOMPARE(grid->contentsMargins(), QMargins(11, 11, 11, 11));
        }
        QCOMPARE(w.child<QTabWidget>("tabWidget")->widget(0)->layout()->objectName(), QStringLiteral("gridLayout_3"));
        QCOMPARE(w.child<QTabWidget>("tabWidget")->widget(1)->layout()->objectName(), QStringLiteral("gridLayout_4"));

        // The buttons sit at the right: a spacer, then the box with Install and Uninstall.
        auto *grid = w.child<QGridLayout>("gridLayout_3");
        // Row 1 of the first tab's grid holds the spacer at column 0 and the button layout at
        // column 1, below the tree at row 0.
        QSpacerItem *spacer = grid->itemAtPosition(1, 0)->spacerItem();
        QVERIFY(spacer);
        QCOMPARE(spacer->sizeHint(), QSize(40, 20));
        QVERIFY(spacer->expandingDirections() & Qt::Horizontal);
        auto *buttons = qobject_cast<QHBoxLayout *>(grid->itemAtPosition(1, 1)->layout());
        QVERIFY(buttons);
        QCOMPARE(buttons->objectName(), QStringLiteral("horizontalLayout"));
        QCOMPARE(buttons->spacing(), 6);
        QCOMPARE(buttons->itemAt(0)->widget(), w.child<QWidget>("btnInstall"));
        QCOMPARE(buttons->itemAt(1)->widget(), w.child<QWidget>("btnUninstall"));
        QCOMPARE(w.child<QPushButton>("btnInstall")->text(), QStringLiteral("Install"));
        QCOMPARE(w.child<QPushButton>("btnUninstall")->text(), QStringLiteral("Uninstall"));

        auto *tabs = w.child<QTabWidget>("tabWidget");
        QCOMPARE(tabs->count(), 2);
        QCOMPARE(tabs->widget(0)->objectName(), QStringLiteral("tabTree"));
        QCOMPARE(tabs->tabText(0), QStringLiteral("Software List"));
        QCOMPARE(tabs->widget(1)->objectName(), QStringLiteral("tabLog"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("Log"));
        QCOMPARE(tabs->currentIndex(), 0);
        QCOMPARE(w.child<QGroupBox>("groupBox_3")->title(), QStringLiteral("Informations:"));
        // The group box holds no children at all, not even a layout.
        QVERIFY(w.child<QGroupBox>("groupBox_3")->children().isEmpty());
        QCOMPARE(w.child<QTreeView>("treeView")->font().family(), QStringLiteral("Consolas"));
        auto *log = w.child<QPlainTextEdit>("log");
        QVERIFY(log->isReadOnly());
        QCOMPARE(log->font().family(), QStringLiteral("Consolas"));
        QCOMPARE(log->font().pointSize(), 8);

        auto *menuBar = w.child<QMenuBar>("menuBar");
        QCOMPARE(menuBar->actions().size(), 2);
        QCOMPARE(menuBar->actions().at(0)->menu(), w.child<QMenu>("menuActions"));
        QCOMPARE(menuBar->actions().at(1)->menu(), w.child<QMenu>("menuHelp"));
        QCOMPARE(w.child<QMenu>("menuActions")->title(), QStringLiteral("File"));
        QCOMPARE(w.child<QMenu>("menuHelp")->title(), QStringLiteral("Help"));
        QCOMPARE(w.child<QMenu>("menuActions")->actions(), QList<QAction *>{w.child<QAction>("actionExit")});
        QCOMPARE(w.child<QMenu>("menuHelp")->actions(), QList<QAction *>{w.child<QAction>("actionAboutQt")});
        QCOMPARE(w.child<QAction>("actionExit")->text(), QStringLiteral("Exit"));
        QCOMPARE(w.child<QAction>("actionAboutQt")->text(), QStringLiteral("About Qt... "));
        QVERIFY(w.child<QToolBar>("mainToolBar")->actions().isEmpty());
        QCOMPARE(w.window->toolBarArea(w.child<QToolBar>("mainToolBar")), Qt::TopToolBarArea);

        // The first label is the clock, which clockStartsEmptyThenTicks also picks with first(),
        // and the second holds the version.
        const QList<QLabel *> labels = w.child<QStatusBar>("statusBar")->findChildren<QLabel *>();
        QCOMPARE(labels.size(), 2);
        QCOMPARE(labels[0]->minimumWidth(), 256);
        QCOMPARE(labels[0]->alignment(), Qt::AlignCenter);
        QCOMPARE(labels[1]->text(), QStringLiteral("v1.0.0.0"));
        QCOMPARE(labels[1]->minimumWidth(), 64);
        QCOMPARE(labels[1]->alignment(), Qt::AlignCenter);
    }

    void emptyMachineShowsTheSkeleton()
    {
        Window w;
        w.open();
        QStandardItemModel *model = w.model();
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(model->columnCount(), 4);
        const QStringList headers = {"Software", "Location", "Status", ""};
        auto *view = w.child<QTreeView>("treeView");
        // Only the first three columns have a width checked; the fourth, unnamed column is left
        // free.
        const int widths[] = {350, 500, 100};
        for (int column = 0; column < 4; ++column) {
            QCOMPARE(model->horizontalHeaderItem(column)->text(), headers[column]);
            QCOMPARE(model->horizontalHeaderItem(column)->textAlignment(), Qt::AlignCenter);
            if (column < 3)
                QCOMPARE(view->columnWidth(column), widths[column]);
        }
        // With no detection results, the tree has one top row and two empty group rows, none of
        // them checkable.
        QCOMPARE(rowsUnder(model->invisibleRootItem()), QStringList{"Velmora |  |  | -"});
        QCOMPARE(rowsUnder(model->item(0)), (QStringList{"Velmora Plugins: |  |  | -", "Software Packages: |  |  | -"}));
        QCOMPARE(groupRow(model, 0)->rowCount(), 0);
        QCOMPARE(groupRow(model, 1)->rowCount(), 0);
        // The top item is expanded, so the groups are visible from the start.
        QVERIFY(view->isExpanded(model->item(0)->index()));
    }

    void demoMachineShowsEveryKindOfRow()
    {
        Window w;
        QVERIFY(w.root.loadDemo());
        w.open();
        QStandardItemModel *model = w.model();
        // Each detected install gets a checkable row. Only the row whose status is "Upgrade" comes
        // ticked ("x"), and the others start unticked ("o").
        QCOMPARE(rowsUnder(groupRow(model, 0)),
                 (QStringList{"Microsoft Flight Simulator 2020 | Steam |  | o",
                              "Microsoft Flight Simulator 2024 | Microsoft Store | Upgrade | x",
                              "Lockheed Martin Prepar3D v4 | C:/Users/User/AppData/Roaming/Lockheed Martin/Prepar3D v4 |  | o",
                              "Lockheed Martin Prepar3D v5 | C:/Users/User/AppData/Roaming/Lockheed Martin/Prepar3D v5 | Installed | o",
                              "Laminar Research X-Plane 11 | D:/X-Plane 11 | Installed | o",
                              "Laminar Research X-Plane 11 | E:/Games/X-Plane 11 Demo |  | o"}));
        QCOMPARE(rowsUnder(groupRow(model, 1)), QStringList{"Velmora Service | Start automatically | Installed | o"});
        QCOMPARE(groupRow(model, 0)->child(0, 1)->textAlignment(), Qt::AlignLeft);
        QCOMPARE(groupRow(model, 0)->child(0, 2)->textAlignment(), Qt::AlignCenter);
        // The rows cannot be edited in the view.
        QVERIFY(!groupRow(model, 0)->child(0, 0)->isEditable());
    }

    void installWithNothingTickedChangesNothing()
    {
        Window w;
        QVERIFY(w.root.loadDemo());
        w.open();
        // The row the detection ticked is unticked in the view: it stays out.
        QStandardItem *upgrade = groupRow(w.model(), 0)->child(1, 1);
        upgrade->setCheckState(Qt::Unchecked);
        QVERIFY(!w.window->msfs().entries().at(1).row->checked());
        // A snapshot of the whole fake machine shows that neither button writes anything when no
        // row is ticked.
        const auto before = w.root.snapshot();
        BoxAnswer answer(QMessageBox::Ok);
        QTest::mouseClick(w.child<QPushButton>("btnInstall"), Qt::LeftButton);
        // The success box still appears even though nothing was selected.
        QCOMPARE(answer.seen, QStringList{"Installation Complete / The selected items have been installed successfully."});
        QCOMPARE(w.root.snapshot(), before);
        QTest::mouseClick(w.child<QPushButton>("btnUninstall"), Qt::LeftButton);
        QCOMPARE(answer.seen.last(), QStringLiteral("Removal Complete / The selected items have been removed successfully."));
        QCOMPARE(w.root.snapshot(), before);
    }

    void tickedRowsAreInstalledAndShown()
    {
        Window w;
        QVERIFY(w.root.loadDemo());
        QTemporaryDir logs;
        // The log file is set before the window opens, so both the install and the log tab use it.
        Logger::instance()->fileName = logs.filePath(QStringLiteral("VeInstaller.log"));
        w.open();
        QStandardItem *plugins = groupRow(w.model(), 0);
        QStandardItem *packages = groupRow(w.model(), 1);
        // Index 5 is the sixth plugin row, the second install of the same simulator.
        plugins->child(5, 1)->setCheckState(Qt::Checked);    // the second X-Plane
        packages->child(0, 1)->setCheckState(Qt::Checked);   // the service
        BoxAnswer answer(QMessageBox::Ok);
        QTest::mouseClick(w.child<QPushButton>("btnInstall"), Qt::LeftButton);
        QCOMPARE(answer.seen.size(), 1);
        // The row that came ticked for an upgrade is also installed, and afterwards it reads
        // "Installed" and is unticked.
        QCOMPARE(rowsUnder(plugins).mid(1, 1), QStringList{"Microsoft Flight Simulator 2024 | Microsoft Store | Installed | o"});
        QCOMPARE(rowsUnder(plugins).last(), QStringLiteral("Laminar Research X-Plane 11 | E:/Games/X-Plane 11 Demo | Installed | o"));
        // The service row shows "Startup" and stays ticked after the install.
        QCOMPARE(rowsUnder(packages), QStringList{"Velmora Service | Start automatically | Startup | x"});
        QVERIFY(w.root.exists(QStringLiteral("E:/Games/X-Plane 11 Demo/Resources/plugins/VePlugin/64/win.xpl")));
        // The run key is an INI file at env.runKey.fileName(). Its value is the service path
        // quoted and written with backslashes.
        QSettings run(w.env.runKey.fileName(), QSettings::IniFormat);
        QCOMPARE(run.value(QStringLiteral("Run/Velmora Service")).toString(),
                 QStringLiteral("\"C:\\Velmora\\1.0\\win64\\VeService.exe\""));

        // The log tab reads the file each time it is shown.
        auto *tabs = w.child<QTabWidget>("tabWidget");
        auto *log = w.child<QPlainTextEdit>("log");
        tabs->setCurrentIndex(1);
        QVERIFY(log->toPlainText().contains(QStringLiteral(":: Install plugin for Laminar Research X-Plane 11 at: E:/Games/X-Plane 11 Demo/")));
        QVERIFY(log->toPlainText().contains(QStringLiteral(":: Install Velmora Service to startup.")));
        QVERIFY(!log->toPlainText().contains(QStringLiteral(":: Uninstall")));
        tabs->setCurrentIndex(0);
        // The service is ticked again before Uninstall so the removal applies to it.
        packages->child(0, 1)->setCheckState(Qt::Checked);
        QTest::mouseClick(w.child<QPushButton>("btnUninstall"), Qt::LeftButton);
        QVERIFY(!log->toPlainText().contains(QStringLiteral(":: Remove Velmora Service from startup.")));
        tabs->setCurrentIndex(1);
        QVERIFY(log->toPlainText().contains(QStringLiteral(":: Remove Velmora Service from startup.")));

        // A log that cannot be read leaves the view as it was.
        const QString shown = log->toPlainText();
        tabs->setCurrentIndex(0);
        // The log file now lies in a folder that does not exist, so reading it fails.
        Logger::instance()->fileName = logs.filePath(QStringLiteral("missing/VeInstaller.log"));
        QFile::remove(logs.filePath(QStringLiteral("missing/VeInstaller.log")));
        tabs->setCurrentIndex(1);
        // A failed read keeps the text shown before.
        QCOMPARE(log->toPlainText(), shown);
    }

    void closeAsksFirst()
    {
        Window w;
        w.open();
        w.window->show();
        {
            // The inner scope destroys the No answerer before the Yes answerer exists, so the two
            // timers never compete for the close question.
            BoxAnswer answer(QMessageBox::No);
            w.child<QAction>("actionExit")->trigger();
            QCOMPARE(answer.seen, QStringList{"Service / Do you really want to terminate this installer ?"});
            // Answering No keeps the window open.
            QVERIFY(w.window->isVisible());
        }
        BoxAnswer answer(QMessageBox::Yes);
        // close() returns true once Yes is given, and exactly one box was asked.
        QVERIFY(w.window->close());
        QCOMPARE(answer.seen.size(), 1);
        QVERIFY(!w.window->isVisible());
    }

    void clockStartsEmptyThenTicks()
    {
        Window w;
        w.open();
        QLabel *clock = w.child<QStatusBar>("statusBar")->findChildren<QLabel *>().first();
        QCOMPARE(clock->text(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(!clock->text().isEmpty(), 5000);
        // The expected form is weekday word, two-digit day, month word, comma, four-digit year, a
        // dash, then hh:mm:ss.
        static const QRegularExpression format(QStringLiteral("^\\w+ \\d\\d \\w+, \\d{4} - \\d\\d:\\d\\d:\\d\\d$"));
        QVERIFY2(format.match(clock->text()).hasMatch(), qPrintable(clock->text()));
    }

    // The rows of the tree, as their nodes announce them.
    void rowEdgeCases()
    {
        Window w;
        w.open();
        QStandardItem *packages = groupRow(w.model(), 1);
        // The group item stores its TreeNode at Qt::UserRole + 1. Nodes built on that node add
        // rows under this item.
        TreeNode *group = packages->data(Qt::UserRole + 1).value<TreeNode *>();
        QVERIFY(group);

        // A node under a base without a row gets none, and its updates do nothing.
        TreeNode orphanBase(nullptr, nullptr);
        // Removing a node that never had a row must not touch the model.
        w.window->slotTreeRemove(&orphanBase);
        TreeNode orphan(&orphanBase, nullptr);
        // A node under a base with no row gets no row either, so setText leaves the model with its
        // single top row.
        orphan.setText(QStringLiteral("lost"));
        QCOMPARE(w.model()->rowCount(), 1);

        // Icon and name only: no check box, empty location and status.
        TreeNode plain(group, nullptr);
        // A new node shows a row at once, with the default name "-- NONE --".
        QCOMPARE(rowsUnder(packages).last(), QStringLiteral("-- NONE -- |  |  | -"));
        plain.setIcon(QStringLiteral("://FeatherIcons/table.svg"));
        plain.setText(QStringLiteral("Plain"));
        QCOMPARE(rowsUnder(packages).last(), QStringLiteral("Plain |  |  | -"));

        // A checkable node shows its box only from its first location announcement.
        TreeNode ticked(group, nullptr);
        QSignalSpy updates(&ticked, &TreeNode::signalTreeUpdate);
        ticked.checkable = true;
        ticked.setChecked(false);
        ticked.setLocation(QString());
        // Setting a node's check state and location to the values it already has emits no
        // signalTreeUpdate.
        QCOMPARE(updates.count(), 0);
        QCOMPARE(rowsUnder(packages).last(), QStringLiteral("-- NONE -- |  |  | -"));
        ticked.setStatus(QStringLiteral("Installed"));
        ticked.setStatus(QStringLiteral("Installed"));
        // A repeated identical status emits only one update.
        QCOMPARE(updates.count(), 1);
        ticked.setLocation(QStringLiteral("Somewhere"));
        // The check box appears only once a non-empty location has been set, and it shows the
        // node's unticked state.
        QCOMPARE(rowsUnder(packages).last(), QStringLiteral("-- NONE -- | Somewhere | Installed | o"));

        // Unticked in the view: the node follows; ticked again by its owner: the view follows.
        QStandardItem *box = packages->child(packages->rowCount() - 1, 1);
        // Ticking in the view sets the node's checked flag.
        box->setCheckState(Qt::Checked);
        QVERIFY(ticked.checked());
        box->setCheckState(Qt::Unchecked);
        QVERIFY(!ticked.checked());
        ticked.setChecked(true);
        QCOMPARE(box->checkState(), Qt::Checked);
        // A partial check state in the view counts as checked for the node.
        box->setCheckState(Qt::PartiallyChecked);
        QVERIFY(ticked.checked());

        // A node that goes takes its row along.
        const int rows = packages->rowCount();
        { TreeNode brief(group, nullptr); QCOMPARE(packages->rowCount(), rows + 1); }
        // The row added when brief was built is gone once brief leaves its scope.
        QCOMPARE(packages->rowCount(), rows);
    }
};

QTEST_MAIN(TstInstallerWindow)
#include "tst_installerwindow.moc"
