// The main window: its form, the tree it mirrors, the item actions behind the
// padlock, the clock and the service-action variable, the close question, the
// log tab and the exports.
#include "catalog/FakeVarServer.h"
#include "support/FileSizeLimit.h"
#include "support/FormCheck.h"

#include "emulators/boards/EmulatedBoard.h"
#include "tests/boards/probe/Driver.h"

#include "catalog/VarClient.h"
#include "common/Config.h"
#include "common/Logger.h"
#include "platform/MessageBox.h"
#include "platform/PowerActions.h"
#include "platform/RecordingWindowSystem.h"
#include "service/core/TreeNode.h"
#include "service/devices/DevBoardHandle.h"
#include "service/scripting/DlgLuaScriptEditor.h"
#include "service/scripting/Scripts.h"
#include "service/ui/DeveloperAccess.h"
#include "service/ui/DlgScreenPosEditor.h"
#include "service/ui/FrmPrincipal.h"
#include "service/ui/FrmVarClientDebugger.h"
#include "service/ui/FrmVarsDebugger.h"
#include "service/ui/ScreenPos.h"
#include "support/TestPorts.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QResource>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>

#include <memory>

namespace {

// Each call asks TestPorts for a port; initTestCase takes three of them, for the var-client link,
// the TCP board server and the UDP board server.
quint16 freePort()
{
    return TestPorts::freePort();
}

// Searches only the direct children by column-0 text. It returns the first match, so a repeated
// name resolves to the earliest row, and nullptr when nothing matches, which callers check with
// QVERIFY.
QStandardItem *child(QStandardItem *parent, const QString &text)
{
    for (int r = 0; r < parent->rowCount(); ++r)
        if (parent->child(r)->text() == text)
            return parent->child(r);
    return nullptr;
}

// Reads another column of the same row as `first`. Top-level rows have no parent item, so their
// sibling is taken from the model's item(row, column) instead.
QString cell(QStandardItem *first, int column)
{
    QStandardItem *parent = first->parent();
    return parent ? parent->child(first->row(), column)->text()
                  : first->model()->item(first->row(), column)->text();
}

// Every box shown, as "title|text"; the next answers to give (else the first button).
QStringList boxes;
// Queue that answerBox consumes from the front; a test pushes Yes or No before the action that
// will ask.
QList<QMessageBox::StandardButton> answers;

// Installed as the MessageBox responder in initTestCase, so no real dialog ever blocks a test. It
// records every box, then answers from the queue. With the queue empty it returns Yes when Yes is
// offered and Ok otherwise; for example, a Yes/No question with nothing queued is accepted.
QMessageBox::StandardButton answerBox(QMessageBox::Icon, const QString &title, const QString &text,
                                      QMessageBox::StandardButtons buttons)
{
    boxes << title + QLatin1Char('|') + text;
    if (!answers.isEmpty())
        return answers.takeFirst();
    return buttons.testFlag(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
}

// Answers handed to the developer-access prompt in order; the word "<cancel>" acts as dismissing
// the dialog.
QStringList promptAnswers;
// Every label the prompt was shown with, so a test can tell whether it was asked at all.
QStringList promptLabels;

// Installed with DeveloperAccess::setPrompt. An empty queue gives an empty, accepted answer.
// "<cancel>" sets *ok to false and returns an empty string.
QString scriptedPrompt(QWidget *, const QString &, const QString &label, bool *ok)
{
    promptLabels << label;
    const QString answer = promptAnswers.isEmpty() ? QString() : promptAnswers.takeFirst();
    *ok = answer != QLatin1String("<cancel>");
    return *ok ? answer : QString();
}

// Every URL the window asked to open. recordOpen is installed as the window's URL opener, so an
// export records its file here and launches nothing.
QList<QUrl> opened;
// Always reports success, so the window treats every open as done.
bool recordOpen(const QUrl &url)
{
    opened << url;
    return true;
}

// The first expected line not found after the one before it, or empty.
QString missingInOrder(const QStringList &log, const QStringList &expected)
{
    // Scan position in the log. It only moves forward, so each expected line must come after the
    // previous match. Lines are compared with endsWith, so any prefix on a log line is ignored.
    // For example, with expected {A, B} and log [..B, ..A], A is found at index 1; the search for
    // B then reaches the end, and B is returned.
    int at = 0;
    for (const QString &line : expected) {
        while (at < log.size() && !log.at(at).endsWith(line))
            ++at;
        // Reaching the end means this line never appears after the previous match.
        if (at == log.size())
            return line;
        // Step past the matched line so the next expected line cannot match it again.
        ++at;
    }
    return QString();
}

// Returns an empty array when the file cannot be opened, so a missing file and an empty file read
// the same.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Qt Test fixture built around one FrmPrincipal, created in initTestCase and shared by every test
// in declaration order. Later tests therefore see what earlier ones leave behind: log lines, the
// lock state, and whether the window is shown.
class TstFrmPrincipal : public QObject
{
    Q_OBJECT

private slots:
    // Everything the window reads while it is being built must be in place before make_unique.
    // That covers the config and log paths in the temporary folder, the ports, the log hook and
    // every injected responder.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The icon pack is loaded from the build tree named by VE_BUILD_DIR; the tree and tool bar
        // icons checked later come from it.
        const QString packs = qEnvironmentVariable("VE_BUILD_DIR") + QStringLiteral("/resources/");
        QVERIFY(QResource::registerResource(packs + QStringLiteral("FeatherIcons.rcc")));
        // The core's relative paths ("../data/...") land in this test's folder.
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("bin"))));
        QVERIFY(QDir::setCurrent(m_dir.filePath(QStringLiteral("bin"))));
        // The config file lives in the temporary folder, so settings written by tests stay there.
        Config::instance()->fileName = m_dir.filePath(QStringLiteral("VeService.ini"));
        Logger::instance()->fileName = m_dir.filePath(QStringLiteral("VeService.log"));
        // At level All, every component's create, start, stop and destroy line reaches m_log.
        Logger::instance()->level = Logger::All;
        m_port = freePort();
        // The window's var-client link connects to this port, where nothing listens, so the link
        // stays in Wait.
        Config::instance()->setInt(QStringLiteral("NetTcpVarClient.HostPort"), m_port);
        m_boardPort = freePort();
        // The service binds its TCP board server here; boardRowActionsRunOnTheBoardThread points
        // its emulated board at this port.
        Config::instance()->setInt(QStringLiteral("DevServerNetTcp.BindPort"), m_boardPort);
        Config::instance()->setInt(QStringLiteral("DevServerNetUdp.BindPort"), freePort());
        // With a direct connection, each line is appended the moment it is logged. This also
        // covers lines written during the window's destructor, which cleanupTestCase reads.
        connect(Logger::instance(), &Logger::signalOnLogAppend, this, [this](const QString &line) { m_log << line; },
                Qt::DirectConnection);
        MessageBox::setResponder(answerBox);
        DeveloperAccess::setPrompt(scriptedPrompt);
        FrmPrincipal::setUrlOpener(recordOpen);
        FrmPrincipal::setExportFolder(m_dir.path());
        // Installed before the window is built, so the core uses m_windows as its window system
        // from the start.
        WindowSystem::setInstance(&m_windows);
        // Cleared so that developer mode is off; setLocked sets it only for the length of one
        // click.
        qunsetenv("IN_DEVELOPER_MODE");
        // Building the window starts the component tree; startsTheComponentTree checks the log
        // lines this produces.
        m_window = std::make_unique<FrmPrincipal>();
    }

    // The core stops bottom-up: devices, window placement, scripts, applications.
    void cleanupTestCase()
    {
        // Only teardown lines should be checked, so the earlier lines are dropped first.
        m_log.clear();
        // Destroying the window stops the core; its stop lines arrive in m_log through the direct
        // connection.
        m_window.reset();
        const QString missing = missingInOrder(
            m_log, {"Velmora/Services/Devices, stop.", "Velmora/Services/ScreenPos, stop.",
                    "Velmora/Services/ScreenPos, destroy.", "Velmora/Services/Scripts, stop.",
                    "Velmora/Services/Applications, stop.", "Velmora/Services, stop.", "Velmora, stop.", "[EOF]"});
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        // [EOF] must be the very last line logged, not merely somewhere after the stop lines.
        QVERIFY(m_log.last().endsWith(QStringLiteral("[EOF]")));
        // The singleton pointer must be cleared once the window is gone.
        QVERIFY(!FrmPrincipal::instance());
        // The hooks are cleared only after the window has been destroyed.
        MessageBox::setResponder(nullptr);
        DeveloperAccess::setPrompt(nullptr);
        FrmPrincipal::setUrlOpener(nullptr);
        WindowSystem::setInstance(nullptr);
    }

    // Runs before every test function and every data row, so each starts with no recorded boxes.
    // The answers and opened lists are reset by the tests that use them.
    void init() { boxes.clear(); }

    // This is the first test to click, so the window has never had a selection; the Config button
    // must report that instead of acting.
    void itemActionWithNothingEverSelected()
    {
        QVERIFY(!m_window->selectedNode());
        QTest::mouseClick(m_window->findChild<QToolButton *>(QStringLiteral("btnConfig")), Qt::LeftButton);
        QCOMPARE(boxes, QStringList(QStringLiteral("Action|Select an item from the list below.")));
    }

    // FormCheck receives each object's name, class and parent or layout, plus a grid row and
    // column for layout cells. It returns one line per mismatch, and these are joined into the
    // failure message.
    void form()
    {
        const QStringList wrong = FormCheck::check(
            m_window.get(),
            {
                {"FrmPrincipal", "QMainWindow", nullptr},
                {"centralWidget", "QWidget", "FrmPrincipal"},
                {"gridLayout_2", "QGridLayout", "centralWidget"},
                {"tabWidget", "QTabWidget", "gridLayout_2", 0, 0},
                {"tabTree", "QWidget", "tabWidget"},
                {"gridLayout", "QGridLayout", "tabTree"},
                {"treeView", "QTreeView", "gridLayout", 0, 0},
                {"tabLog", "QWidget", "tabWidget"},
                {"gridLayout_3", "QGridLayout", "tabLog"},
                {"log", "QPlainTextEdit", "gridLayout_3", 0, 0},
                {"menuBar", "QMenuBar", "FrmPrincipal"},
                {"menuFile", "QMenu", "menuBar"},
                {"menuTools", "QMenu", "menuBar"},
                {"menuHelp", "QMenu", "menuBar"},
                {"mainToolBar", "QToolBar", "FrmPrincipal"},
                {"statusBar", "QStatusBar", "FrmPrincipal"},
            },
            // The debuggers and the placement editor open on demand.
            {QStringLiteral("FrmVarsDebugger"), QStringLiteral("FrmVarClientDebugger"),
             QStringLiteral("DlgScreenPosEditor")});
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Velmora Service v1.0.0.0"));
        QCOMPARE(m_window->size(), QSize(1024, 768));
        auto *tabs = m_window->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
        // The Tree tab must be current at start; logTab relies on the switch to tab 1 to load the
        // log.
        QCOMPARE(tabs->currentIndex(), 0);
        QCOMPARE(tabs->tabText(0), QStringLiteral("Tree"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("Log"));
        auto *log = m_window->findChild<QPlainTextEdit *>(QStringLiteral("log"));
        QVERIFY(log->isReadOnly());
        QCOMPARE(log->font().family(), QStringLiteral("Consolas"));
        QCOMPARE(log->font().pointSize(), 9);
        QCOMPARE(m_window->treeView()->font().family(), QStringLiteral("Consolas"));

        // The menus, "-" a separator.
        const QList<QPair<const char *, QStringList>> menus = {
            {"menuFile", {"Config", "-", "Exit"}},
            {"menuTools",
             {"Export ALL Lua Scripts", "-", "Vars export to HTML5", "Vars export to Text", "Vars Debugger", "-",
              "VarClient Debugger", "VarClient export to Text"}},
            {"menuHelp", {"About Qt..."}},
        };
        // Each menu is found by its object name, and its actions are compared in order.
        for (const auto &[name, entries] : menus) {
            QStringList texts;
            for (QAction *action : m_window->findChild<QMenu *>(QLatin1String(name))->actions())
                texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
            QCOMPARE(texts, entries);
        }
        QStringList titles;
        for (QAction *action : m_window->menuBar()->actions())
            titles << action->text();
        QCOMPARE(titles, QStringList({"File", "Tools", "Help"}));
        // The debugger and client export actions are enabled even while the link is down.
        QVERIFY(action("actionVarsDebugger")->isEnabled());
        QVERIFY(action("actionVarClientDebugger")->isEnabled());
        QVERIFY(action("actionVarClientExportToText")->isEnabled());
        QVERIFY(!action("actionFileExit")->icon().isNull());

        // The tool bar, left to right, "|" a separator.
        QStringList tools;
        // Tool buttons are identified by the tooltip of the widget the tool bar made for each
        // action. Separators are tested first, since their widget carries no tooltip.
        for (QAction *item : m_window->findChild<QToolBar *>(QStringLiteral("mainToolBar"))->actions()) {
            QWidget *widget = m_window->findChild<QToolBar *>(QStringLiteral("mainToolBar"))->widgetForAction(item);
            tools << (item->isSeparator() ? QStringLiteral("|") : widget->toolTip());
        }
        QCOMPARE(tools, QStringList({"Expand tree view", "Collapse tree view", "|", "Refresh tree view", "|",
                                     "Config item", "Edit item", "|", "Informations", "|", "Unlock System", "|",
                                     "Exit application"}));

        // The status bar: clock, uptime, version and simulator identity.
        QList<QLabel *> labels;
        // Only direct children of the status bar count, taken in child order: clock, uptime,
        // version, identity.
        for (QLabel *label : m_window->statusBar()->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly))
            labels << label;
        QCOMPARE(labels.size(), 4);
        QCOMPARE(labels.at(0)->minimumWidth(), 260);
        QCOMPARE(labels.at(1)->minimumWidth(), 140);
        QCOMPARE(labels.at(2)->text(), QStringLiteral("v1.0.0.0"));
        QCOMPARE(labels.at(3)->text(), QStringLiteral("-- Engine Simulation Undefined or Not Connected --"));
        // One manual tick fills in the uptime; the elapsed time so far is under a minute.
        m_window->slotUpdateClock();
        QVERIFY(labels.at(1)->text().startsWith(QStringLiteral("Uptime: 00:00:")));
    }

    // The core starts top-down when the window is built: applications,
    // devices, scripts, then window placement, each created then started.
    void startsTheComponentTree()
    {
        // Only the relative order is checked, so lines from other components may fall in between.
        const QString missing = missingInOrder(
            m_log, {"Velmora, create.", "Velmora, start.", "Velmora/Services, create.", "Velmora/Services, start.",
                    "Velmora/Services/Applications, create.", "Velmora/Services/Applications, start.",
                    "Velmora/Services/Applications/AppNetTcpVarClient, create.", "Velmora/Services/Devices, create.",
                    "Velmora/Services/Devices, start.", "Velmora/Services/Scripts, create.",
                    "Velmora/Services/Scripts, start.", "Velmora/Services/ScreenPos, create.",
                    "Velmora/Services/ScreenPos, start."});
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        // QTRY_COMPARE keeps processing events until the root row appears.
        QTRY_COMPARE(m_window->model()->rowCount(), 1);
        QStandardItem *services = child(m_window->model()->item(0), QStringLiteral("Services"));
        QVERIFY(services);
        QStringList rows;
        for (int r = 0; r < services->rowCount(); ++r)
            rows << services->child(r)->text();
        // The Services children must appear in the order they are started.
        QCOMPARE(rows, QStringList({"Applications", "Devices", "Scripts", "Screen Position"}));
    }

    // The window must be the registered singleton.
    void mirrorsTheComponentTree()
    {
        QCOMPARE(FrmPrincipal::instance(), m_window.get());
        QStandardItemModel *model = m_window->model();
        QCOMPARE(model->columnCount(), 9);
        QStringList headers;
        for (int c = 0; c < 9; ++c)
            headers << model->horizontalHeaderItem(c)->text();
        QCOMPARE(headers, QStringList({"Item", "Tag", "Address", "Rx/Tx", "Fail", "I/O", "Active", "State", ""}));
        // Columns 0 and 6 are given fixed widths.
        QCOMPARE(m_window->treeView()->columnWidth(0), 280);
        QCOMPARE(m_window->treeView()->columnWidth(6), 120);
        QTRY_COMPARE(model->rowCount(), 1);
        QStandardItem *root = model->item(0);
        QCOMPARE(root->text(), QStringLiteral("Velmora"));
        QStandardItem *services = child(root, QStringLiteral("Services"));
        QVERIFY(services);
        QStandardItem *applications = child(services, QStringLiteral("Applications"));
        QVERIFY(applications);
        QVERIFY(child(services, QStringLiteral("Devices")));
        // The plug-in link's row appears only once its application is running, so the test waits
        // for it.
        QTRY_VERIFY(child(applications, QStringLiteral("Plugin TCP Client")));
        QStandardItem *link = child(applications, QStringLiteral("Plugin TCP Client"));
        // With no plug-in listening, the link keeps trying.
        QTRY_COMPARE(cell(link, TreeColumnState), QStringLiteral("Wait"));
        QCOMPARE(cell(link, TreeColumnTag), QStringLiteral("Trying connect . . ."));
        // The address uses the port written to the config in initTestCase.
        QCOMPARE(cell(link, TreeColumnAddress), QStringLiteral("127.0.0.1:%1").arg(m_port));
        m_window->slotUpdateClock();
        // With the link down, the identity label keeps its placeholder text.
        QCOMPARE(m_window->identityText(), QStringLiteral("-- Engine Simulation Undefined or Not Connected --"));
    }

    // The tree's rules: a repeated append makes no second row; a row under a
    // base never shown is dropped with its later updates; column 8 is the icon;
    // 9 and above are ignored; black on white changes the text only.
    void treeRules()
    {
        QStandardItemModel *model = m_window->model();
        const int rows = model->rowCount();
        // A TreeNode with a null parent becomes a new top-level row at once, showing "-- NONE --"
        // until an item text is set.
        TreeNode top(nullptr);
        QCOMPARE(model->rowCount(), rows + 1);
        QStandardItem *row = model->item(rows);
        QCOMPARE(row->text(), QStringLiteral("-- NONE --"));
        // Appending the same node again finds its existing row: no row is added and the text is
        // not replaced.
        m_window->slotTreeAppend(nullptr, &top, QString(), QStringLiteral("again"));
        QCOMPARE(model->rowCount(), rows + 1);
        QCOMPARE(row->text(), QStringLiteral("-- NONE --"));

        // hidden is created while no window is registered, so it never gets a row; its children
        // and their updates are dropped.
        TreeNode::setWindow(nullptr);
        auto hidden = std::make_unique<TreeNode>(nullptr);
        // The window is registered again right away, so later nodes show up.
        TreeNode::setWindow(m_window.get());
        {
            // Its parent has no row, so neither setItem nor setIcon adds a row anywhere.
            TreeNode orphan(hidden.get());
            orphan.setItem(QStringLiteral("orphan"));
            orphan.setIcon(QStringLiteral(":/FeatherIcons/cpu.svg"));
            QCOMPARE(model->rowCount(), rows + 1);
            QCOMPARE(row->rowCount(), 0);
        }
        // Destroying the orphan removes nothing visible.
        QCOMPARE(model->rowCount(), rows + 1);

        top.setItem(QStringLiteral("Top"));
        top.setTag(QStringLiteral("plain"));
        QCOMPARE(row->text(), QStringLiteral("Top"));
        QCOMPARE(model->item(rows, 1)->text(), QStringLiteral("plain"));
        // A tag set without colours leaves both roles unset rather than storing default colours.
        QCOMPARE(model->item(rows, 1)->data(Qt::ForegroundRole), QVariant());
        QCOMPARE(model->item(rows, 1)->data(Qt::BackgroundRole), QVariant());
        // With explicit colours, the cell's foreground and background take them.
        top.setTag(QStringLiteral("alarm"), false, Qt::red, Qt::yellow);
        QCOMPARE(model->item(rows, 1)->foreground().color(), QColor(Qt::red));
        QCOMPARE(model->item(rows, 1)->background().color(), QColor(Qt::yellow));

        QVERIFY(row->icon().isNull());
        // The icon goes on the item column only; no text column receives the path.
        top.setIcon(QStringLiteral(":/FeatherIcons/cpu.svg"));
        QCOMPARE(row->text(), QStringLiteral("Top"));
        QVERIFY(!row->icon().isNull());
        for (int c = 1; c < 8; ++c)
            QVERIFY(!model->item(rows, c)->text().contains(QLatin1String("cpu.svg")));
        // Column 9 and column -1 are both out of range: neither changes the row, and the model
        // stays at nine columns.
        m_window->slotTreeUpdate(&top, TreeColumn(9), QStringLiteral("x"), Qt::black, Qt::white);
        m_window->slotTreeUpdate(&top, TreeColumn(-1), QStringLiteral("x"), Qt::black, Qt::white);
        QCOMPARE(row->text(), QStringLiteral("Top"));
        QCOMPARE(model->columnCount(), 9);

        {
            // A child node adds a "-- NONE --" row under top; leaving the scope removes it, so
            // destroying a TreeNode deletes its row.
            TreeNode below(&top);
            QCOMPARE(row->rowCount(), 1);
            QCOMPARE(row->child(0)->text(), QStringLiteral("-- NONE --"));
        }
        QCOMPARE(row->rowCount(), 0);
    }

    // A row made and removed for every board connection, as a board that
    // reconnects all day makes them: every row shows the one icon of its
    // picture, so the pictures rendered for it are made once, not once a row.
    void rowsMadeAgainShareTheirIcon()
    {
        QStandardItemModel *model = m_window->model();
        TreeNode server(nullptr);
        // server was appended last, so its row is the last top-level row.
        QStandardItem *serverRow = model->item(model->rowCount() - 1);
        QSet<qint64> keys;
        // Each pass creates and destroys one connection node, so 20 rows are made and removed.
        for (int i = 0; i < 20; ++i) {
            TreeNode connection(&server);
            connection.setIcon(QStringLiteral("://FeatherIcons/share-2.svg"));
            QCOMPARE(serverRow->rowCount(), 1);
            const QIcon icon = serverRow->child(0)->icon();
            // Asking for a 16-pixel pixmap forces the picture to be rendered.
            QVERIFY(!icon.pixmap(16).isNull());
            // cacheKey identifies a QIcon's shared data, so equal keys mean one icon reused by
            // every row.
            keys.insert(icon.cacheKey());
        }
        QCOMPARE(keys.size(), 1);
        // The last connection's row went with its node.
        QCOMPARE(serverRow->rowCount(), 0);
    }

    // Elapsed milliseconds against the expected text. Days appear only from 24 h on, singular at 1
    // and plural at 2. 24 h minus 1 ms shows 23:59:59, so partial seconds are dropped, not rounded
    // up.
    void uptimeTexts_data()
    {
        QTest::addColumn<qint64>("elapsed");
        QTest::addColumn<QString>("text");
        // One hour in milliseconds.
        const qint64 hour = 3600 * 1000;
        QTest::newRow("25 h") << 25 * hour << "Uptime: 1 day, 01:00:00";
        QTest::newRow("49 h") << 49 * hour << "Uptime: 2 days, 01:00:00";
        QTest::newRow("5:12:09") << 5 * hour + (12 * 60 + 9) * 1000 << "Uptime: 05:12:09";
        QTest::newRow("just under a day") << 24 * hour - 1 << "Uptime: 23:59:59";
    }

    void uptimeTexts()
    {
        QFETCH(qint64, elapsed);
        QFETCH(QString, text);
        // uptimeText is static, so it needs no window state.
        QCOMPARE(FrmPrincipal::uptimeText(elapsed), text);
    }

    // Config, Edit and Info on the selected node, by its flags and the padlock.
    void itemActions_data()
    {
        // Each row gives: whether the node still exists at the click, its lockFlag, the padlock
        // state, the button, the flag bits, the expected box and the expected signalAction value
        // (-1 means none). Config emits 0, Edit 1 and Info 2. For example, "no settings" uses 6,
        // edit and info, so Config finds no bit and shows its box.
        QTest::addColumn<bool>("select");
        QTest::addColumn<int>("lockFlag");
        QTest::addColumn<bool>("unlocked");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("flags");   // bit 0 config, 1 edit, 2 info
        QTest::addColumn<QString>("box"); // empty: the node's signalAction
        QTest::addColumn<int>("action");
        const QString select = QStringLiteral("Action|Select an item from the list below.");
        const QString unlock = QStringLiteral("Unlock System|Please unlock the system using the padlock icon.");
        // A node deleted before the click gives the select box whatever the padlock state.
        QTest::newRow("selected node removed") << false << 0 << false << "btnConfig" << 7 << select << -1;
        QTest::newRow("selected node removed, unlocked") << false << 0 << true << "btnInfo" << 7 << select << -1;
        // A node with lockFlag 1 asks for the padlock while the system is locked, and acts once it
        // is unlocked.
        QTest::newRow("locked node, locked") << true << 1 << false << "btnConfig" << 7 << unlock << -1;
        QTest::newRow("locked node, unlocked") << true << 1 << true << "btnConfig" << 7 << "" << 0;
        // lockFlag 0 acts even while the system is locked.
        QTest::newRow("open node, locked") << true << 0 << false << "btnEdit" << 7 << "" << 1;
        QTest::newRow("info") << true << 0 << false << "btnInfo" << 4 << "" << 2;
        QTest::newRow("no settings") << true << 0 << false << "btnConfig" << 6
                                     << "Configurations|Selected item has no settings." << -1;
        QTest::newRow("no edits") << true << 0 << false << "btnEdit" << 5 << "Edit|Selected item has no edits." << -1;
        QTest::newRow("no informations") << true << 0 << false << "btnInfo" << 3
                                         << "Edit|Selected item has no informations." << -1;
    }

    void itemActions()
    {
        QFETCH(bool, select);
        QFETCH(int, lockFlag);
        QFETCH(bool, unlocked);
        QFETCH(QString, button);
        QFETCH(int, flags);
        QFETCH(QString, box);
        QFETCH(int, action);
        // The padlock state is set first so the click sees it.
        setLocked(!unlocked);
        // A fresh top-level node for each row, so selectNode finds exactly this one.
        auto node = std::make_unique<TreeNode>(nullptr);
        // Splits the bits: 7 sets all three flags, and 5 sets config and info.
        node->configFlag = flags & 1;
        node->editFlag = (flags >> 1) & 1;
        node->infoFlag = (flags >> 2) & 1;
        node->lockFlag = quint8(lockFlag);
        QList<int> actions;
        // Collects every value signalAction emits, to compare with the expected single action or
        // with none.
        connect(node.get(), &TreeNode::signalAction, this, [&actions](quint8 a) { actions << a; });
        // The node is top-level, so selectNode's top-level search reaches it.
        selectNode(node.get());
        if (!select)
            node.reset();   // its row removed: the window forgets it
        QTest::mouseClick(m_window->findChild<QToolButton *>(button), Qt::LeftButton);
        // An empty expected box means no box may be shown at all.
        QCOMPARE(boxes, box.isEmpty() ? QStringList() : QStringList(box));
        QCOMPARE(actions, action < 0 ? QList<int>() : QList<int>({action}));
        // Relocks so later rows and tests start from the locked state.
        setLocked(true);
    }

    // The Scripts row's three actions open the user-script editor on their tab,
    // a window of its own each time, not modal.
    void scriptsRowOpensTheScriptEditor()
    {
        QVERIFY(Scripts::instance());
        const char *buttons[] = {"btnConfig", "btnEdit", "btnInfo"};
        for (int tab = 0; tab < 3; ++tab) {
            // Selected again before each click, so each button acts on the Scripts row.
            selectTreeNode(Scripts::instance()->node());
            // A snapshot of the top-level widgets; the new editor is the one missing from it.
            const QWidgetList before = QApplication::topLevelWidgets();
            QTest::mouseClick(m_window->findChild<QToolButton *>(QLatin1String(buttons[tab])), Qt::LeftButton);
            // The QPointer becomes null when the editor is deleted, which the QTRY after close
            // waits for; closing therefore deletes the editor.
            QPointer<DlgLuaScriptEditor> editor;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (!before.contains(w) && qobject_cast<DlgLuaScriptEditor *>(w))
                    editor = qobject_cast<DlgLuaScriptEditor *>(w);
            QVERIFY2(editor, buttons[tab]);
            QVERIFY(editor->isVisible());
            QVERIFY(!editor->isModal());
            // The tab index equals the button's position: Config 0, Edit 1, Info 2.
            QCOMPARE(editor->findChild<QTabWidget *>(QStringLiteral("tabWidget"))->currentIndex(), tab);
            editor->close();
            QTRY_VERIFY(!editor);
        }
        // None of the three actions shows a box.
        QVERIFY(boxes.isEmpty());
    }

    // Each action of the "Screen Position" row opens one more placement editor,
    // a window of its own, not modal.
    void screenPosRowOpensTheEditor()
    {
        QVERIFY(ScreenPos::instance());
        QList<QPointer<DlgScreenPosEditor>> editors;
        for (const char *button : {"btnConfig", "btnEdit", "btnInfo"}) {
            selectTreeNode(ScreenPos::instance()->node());
            const QWidgetList before = QApplication::topLevelWidgets();
            QTest::mouseClick(m_window->findChild<QToolButton *>(QLatin1String(button)), Qt::LeftButton);
            // The count before this click, so each click must add exactly one editor.
            const qsizetype opened = editors.size();
            for (QWidget *w : QApplication::topLevelWidgets())
                if (!before.contains(w) && qobject_cast<DlgScreenPosEditor *>(w))
                    editors << qobject_cast<DlgScreenPosEditor *>(w);
            QVERIFY2(editors.size() == opened + 1, button);
        }
        QCOMPARE(editors.size(), 3);
        for (const QPointer<DlgScreenPosEditor> &editor : std::as_const(editors)) {
            QVERIFY(editor->isVisible());
            QVERIFY(!editor->isModal());
            // No parent: each editor is a top-level window of its own.
            QVERIFY(!editor->parent());
            editor->close();
        }
        // Every pointer is null, so closing deletes each editor.
        QTRY_VERIFY(std::all_of(editors.cbegin(), editors.cend(), [](const auto &e) { return e.isNull(); }));
        QVERIFY(boxes.isEmpty());
    }

    // A live board's row: each of its actions goes to the board through its
    // handle and runs on the board's thread, never on the GUI thread.
    void boardRowActionsRunOnTheBoardThread()
    {
        using DevProbe_v1_00::Driver;
        // Registered before the board starts, so the service knows the probe model when it
        // connects.
        Driver::registerModel();
        EmulatedBoard::Options options;
        options.model = Driver::ModelId;
        options.port = m_boardPort;
        options.serial = QStringLiteral("W-1");
        // The board is given the port the service binds for TCP boards.
        EmulatedBoard board(options);
        board.start();
        TreeNode *row = nullptr;
        // Waits up to 15 s for the board's row, found by its text anywhere in the tree. The
        // assignment inside the condition keeps the row that was found.
        QTRY_VERIFY_WITH_TIMEOUT((row = findTreeNode(QStringLiteral("Probe v1.00 #1"))), 15000);
        // The row must also have an open board handle before any action can reach the board.
        QTRY_VERIFY_WITH_TIMEOUT(DevBoardHandle::of(row) && DevBoardHandle::of(row)->isOpen(), 15000);
        // Unlocked so the padlock does not stop the actions.
        setLocked(false);
        const char *buttons[] = {"btnConfig", "btnEdit", "btnInfo"};
        for (int action = 0; action < 3; ++action) {
            // The driver's record is reset, so this action's value and thread are the ones seen.
            Driver::lastAction = -1;
            Driver::lastActionThread = nullptr;
            selectTreeNode(row);
            QTest::mouseClick(m_window->findChild<QToolButton *>(QLatin1String(buttons[action])), Qt::LeftButton);
            // The action arrives later, on the board's thread, so the test polls for it.
            QTRY_COMPARE(Driver::lastAction.load(), action);
            // currentThreadId here is the GUI thread running the test.
            QVERIFY(Driver::lastActionThread.load() != QThread::currentThreadId());
        }
        setLocked(true);
        QVERIFY(boxes.isEmpty());
    }

    // The catalogue debugger is one window for the main window's life, shown
    // again with its ticks; every client debugger is a new window that goes
    // when closed.
    void debuggerMenus()
    {
        action("actionVarsDebugger")->trigger();
        // The vars debugger is a child of the window, found by its type.
        QPointer<FrmVarsDebugger> vars = m_window->findChild<FrmVarsDebugger *>();
        QVERIFY(vars);
        QVERIFY(vars->isVisible());
        QCOMPARE(vars->parent(), m_window.get());
        QStandardItem *block = vars->model()->item(0);
        // Column 4 of the first row under the first block is the tick that must survive closing
        // and reopening.
        QStandardItem *read = block->child(0)->child(0, 4);
        read->setCheckState(Qt::Checked);
        // Closing only hides this debugger; the QPointer stays set.
        vars->close();
        QVERIFY(vars && !vars->isVisible());
        action("actionVarsDebugger")->trigger();
        // Triggering again shows the same window instead of making a second one.
        QCOMPARE(m_window->findChildren<FrmVarsDebugger *>().size(), 1);
        QVERIFY(vars->isVisible());
        QCOMPARE(vars->watched(), QList<int>({1}));
        // Unticked again so later tests start with no watch.
        read->setCheckState(Qt::Unchecked);
        vars->close();

        // Two triggers make two separate client debuggers.
        action("actionVarClientDebugger")->trigger();
        action("actionVarClientDebugger")->trigger();
        const QList<FrmVarClientDebugger *> clients = m_window->findChildren<FrmVarClientDebugger *>();
        QCOMPARE(clients.size(), 2);
        QPointer<FrmVarClientDebugger> first = clients.first();
        QVERIFY(first->isVisible() && !first->isModal());
        first->close();
        // Closing deletes a client debugger, which nulls the QPointer.
        QTRY_VERIFY(!first);
        clients.last()->close();
        QTRY_COMPARE(m_window->findChildren<FrmVarClientDebugger *>().size(), 0);
    }

    void padlock()
    {
        setLocked(true);
        auto *lock = m_window->findChild<QToolButton *>(QStringLiteral("btnLock"));
        // Only the salted hash of the test code is stored; the prompt answers are checked against
        // it.
        Config::instance()->setString(QStringLiteral("DeveloperAccess.Code"), DeveloperAccess::hashCode("s3cret"));
        // Three answers for three clicks: a cancel, a wrong code, then the right one.
        promptAnswers = {QStringLiteral("<cancel>"), QStringLiteral("wrong"), QStringLiteral("s3cret")};
        QTest::mouseClick(lock, Qt::LeftButton);
        QTest::mouseClick(lock, Qt::LeftButton);
        // The cancel and the wrong code each give their own box, and the system stays locked.
        QCOMPARE(boxes, QStringList({"Unlock|Canceled by user !", "Unlock|Wrong password !"}));
        QVERIFY(m_window->isLocked());
        QCOMPARE(lock->toolTip(), QStringLiteral("Unlock System"));
        QTest::mouseClick(lock, Qt::LeftButton);
        QVERIFY(!m_window->isLocked());
        QCOMPARE(lock->toolTip(), QStringLiteral("Lock System"));
        QCOMPARE(promptLabels.last(), QStringLiteral("Password for unlock system:"));
        // Unlocked, the padlock locks at once, asking nothing.
        const int asked = promptLabels.size();
        QTest::mouseClick(lock, Qt::LeftButton);
        QVERIFY(m_window->isLocked());
        QCOMPARE(lock->toolTip(), QStringLiteral("Unlock System"));
        QCOMPARE(promptLabels.size(), asked);

        // The access code itself: none built in, only its salted hash stored.
        QVERIFY(DeveloperAccess::hashCode(QStringLiteral("a")) != DeveloperAccess::hashCode(QStringLiteral("a")));
        // A stored value with nothing after its last "$" matches no code.
        QVERIFY(!DeveloperAccess::matches(QStringLiteral("a"), QStringLiteral("pbkdf2-sha256$1$zz$")));
        // Developer mode is read without regard to case, and the unlock request then succeeds
        // without a prompt.
        qputenv("IN_DEVELOPER_MODE", "TrUe");
        QCOMPARE(DeveloperAccess::requestUnlock(nullptr, QStringLiteral("x")), 2);
        // Only the exact word turns it on: surrounding spaces, other words and the empty value all
        // leave it off.
        for (const char *off : {" true", "true ", "yes", ""}) {
            qputenv("IN_DEVELOPER_MODE", off);
            QVERIFY2(!DeveloperAccess::isDeveloperMode(), off);
        }
        qunsetenv("IN_DEVELOPER_MODE");
    }

    // File > Exit, the Exit button and the window's close all ask; No keeps it.
    void closeQuestion()
    {
        const QString question = QStringLiteral("Service|Do you really want to terminate this service ?");
        // Shown, so that isVisible tells whether a close went through.
        m_window->show();
        const QList<std::function<void()>> ways = {
            [this] { action("actionFileExit")->trigger(); },
            [this] { QTest::mouseClick(m_window->findChild<QToolButton *>(QStringLiteral("btnExit")), Qt::LeftButton); },
            [this] { m_window->close(); },
        };
        for (const auto &way : ways) {
            boxes.clear();
            // One No for each way: each way must ask exactly once, and the window stays shown.
            answers = {QMessageBox::No};
            way();
            QCOMPARE(boxes, QStringList(question));
            QVERIFY(m_window->isVisible());
        }
        boxes.clear();
        // Yes lets the close through. The window is only hidden, and identityAndServiceAction
        // shows it again later.
        answers = {QMessageBox::Yes};
        m_window->close();
        QCOMPARE(boxes, QStringList(question));
        QVERIFY(!m_window->isVisible());
    }

    // The link of this window never connects (no plug-in listens): the test plays
    // its part, turning the registry against an in-memory server.
    void identityAndServiceAction()
    {
        // The link's singleton client, which the in-memory server serves in place of the plug-in.
        VarClient &client = *VarClient::instance();
        FakeVarServer server;
        // String values are padded with NULs to their declared size of 32 bytes.
        auto text = [](const char *value) { return QByteArray(value).leftJustified(32, '\0'); };
        // The three read-only strings that make up the identity text.
        server.define(3, "uni.simulator.manufacturer.value", VarType::String, 32, VarAccess::Read).value = text("Microsoft");
        server.define(3, "uni.simulator.product.value", VarType::String, 32, VarAccess::Read).value = text("Flight Simulator 2020");
        server.define(3, "uni.simulator.version.value", VarType::String, 32, VarAccess::Read).value = text("1.36");
        const QByteArray name("uni.system.general.action.service.value");
        // A non-zero service action already present; the first ticks must clear it.
        server.define(3, name, VarType::UInt8, 1, VarAccess::ReadWrite).value = QByteArray(1, '\1'); // left over
        // Each turn lets the window's requests and the server's answers pass between client and
        // server; every turn must succeed.
        QVERIFY(server.turn(client));
        // The window's own one-second clock would slip ticks in between the
        // test's: the test gives every tick itself.
        QTimer *clock = windowClock();
        QVERIFY(clock);
        // The clock is stopped, and the scope guard restarts it on any exit, including a failed
        // check.
        clock->stop();
        const auto restart = qScopeGuard([clock] { clock->start(); });
        // Marked as connected, so the ticks take the connected path.
        client.setConnected(true);
        // Cleared so that only this test's power requests are counted.
        PowerActions::clearRecorded();
        m_window->show();

        // The first five connected ticks clear the action, whatever it holds.
        for (int tick = 0; tick < 5; ++tick) {
            m_window->slotUpdateClock();
            QVERIFY(server.turn(client));
        }
        // The leftover value is now zero.
        QCOMPARE(server.var(3, name).value, QByteArray(1, '\0'));
        // Exactly five zero writes, one per tick, including the ticks after the value was already
        // zero.
        QCOMPARE(server.writes.count(QByteArray(1, '\0')), 5);
        // The identity joins manufacturer, product, a dash and the version, each followed by a
        // space.
        QCOMPARE(m_window->identityText(), QStringLiteral("Microsoft Flight Simulator 2020 - 1.36 "));

        // From the sixth on, the value the link read last is acted on: a tick
        // reads it and asks for it again, the link's next turn brings it.
        m_window->slotUpdateClock();   // 0: nothing
        // Sets the server's value as another client would, lets the link bring it over, then
        // ticks, so the window acts on what it read last.
        const auto tickReading = [&](char value) {
            server.var(3, name).value = QByteArray(1, value);   // written by another client
            QVERIFY(server.turn(client));
            m_window->slotUpdateClock();
        };
        // 2 schedules a reboot 3000 ms later; the ticks that read it again
        // while it waits add none. Nothing acts on the machine, the requests
        // are only recorded.
        for (int tick = 0; tick < 3; ++tick)
            tickReading('\2');
        // Still nothing, because the reboot waits 3000 ms.
        QVERIFY(PowerActions::recorded().isEmpty());
        // Waits up to 10 s for the delayed reboot; three readings of 2 gave only one request.
        QTRY_COMPARE_WITH_TIMEOUT(PowerActions::recorded().size(), 1, 10000);
        // Once it has run, the value asks again.
        tickReading('\3');
        tickReading('\3');
        QTRY_COMPARE_WITH_TIMEOUT(PowerActions::recorded().size(), 2, 10000);
        // The kinds of all recorded requests, in the order they were made.
        const auto kinds = [] {
            QList<quint16> kinds;
            for (const PowerActions::Request &request : PowerActions::recorded())
                kinds << request.kind;
            return kinds;
        };
        QCOMPARE(kinds(), QList<quint16>({PowerActions::Reboot, PowerActions::Shutdown}));

        // 1 quits without the question.
        boxes.clear();
        // Value 1 makes the next close skip the question, so no box is recorded.
        tickReading('\1');
        m_window->close();
        QVERIFY(boxes.isEmpty());
        QVERIFY(!m_window->isVisible());
        // Quitting adds no power request.
        QCOMPARE(PowerActions::recorded().size(), 2);

        // Disconnected: the identity goes and the counter starts again at 5.
        client.setConnected(false);
        // A disconnected tick drops the identity and resets the clearing counter.
        m_window->slotUpdateClock();
        QCOMPARE(m_window->identityText(), QStringLiteral("-- Engine Simulation Undefined or Not Connected --"));
        client.setConnected(true);
        // After reconnecting, one tick gives exactly one more write, so clearing has begun again.
        const qsizetype before = server.writes.size();
        m_window->slotUpdateClock();
        QVERIFY(server.turn(client));
        QCOMPARE(server.writes.size(), before + 1);
        // Left disconnected for the tests that follow.
        client.setConnected(false);
    }

    // The log tab shows the log file when it is selected and on Refresh; a file
    // that cannot be opened leaves the view as it was.
    void logTab()
    {
        auto *tabs = m_window->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
        auto *view = m_window->findChild<QPlainTextEdit *>(QStringLiteral("log"));
        Logger::instance()->writeInfo("a line for the log tab");
        // Writing to the log alone does not update the view.
        QVERIFY(!view->toPlainText().contains(QLatin1String("a line for the log tab")));
        // Switching to the Log tab loads the file.
        tabs->setCurrentIndex(1);
        QVERIFY(view->toPlainText().contains(QLatin1String("a line for the log tab")));
        Logger::instance()->writeInfo("a second line");
        // Refresh reloads while the tab is current.
        QTest::mouseClick(m_window->findChild<QToolButton *>(QStringLiteral("btnRefresh")), Qt::LeftButton);
        QVERIFY(view->toPlainText().contains(QLatin1String("a second line")));

        const QString logFile = Logger::instance()->fileName;
        // A path inside a folder that does not exist cannot be opened.
        Logger::instance()->fileName = m_dir.filePath(QStringLiteral("no/such/file.log"));
        const QString before = view->toPlainText();
        m_window->btnRefreshClick();
        QCOMPARE(view->toPlainText(), before);
        // Restored so later logging goes to the real file.
        Logger::instance()->fileName = logFile;
        tabs->setCurrentIndex(0);
    }

    void exports_data()
    {
        // Each export action and the name of the file it writes in the export folder.
        QTest::addColumn<QString>("actionName");
        QTest::addColumn<QString>("file");
        QTest::newRow("html") << "actionExportVarsToHTML5" << "vars.html";
        QTest::newRow("text") << "actionExportVarsToText" << "vars.txt";
        QTest::newRow("client") << "actionVarClientExportToText" << "varclient.txt";
    }

    void exports()
    {
        QFETCH(QString, actionName);
        QFETCH(QString, file);
        const QString path = m_dir.filePath(file);
        // Cleared so that only this row's opens are counted.
        opened.clear();
        action(actionName.toLatin1().constData())->trigger();
        QVERIFY(boxes.isEmpty());
        // The written file is opened exactly once through the URL opener.
        QCOMPARE(opened, QList<QUrl>({QUrl::fromLocalFile(path)}));
        QVERIFY(QFile(path).size() > 0);

        // A folder that cannot be written: the error box, nothing opened.
        FrmPrincipal::setExportFolder(path);   // a file, not a folder
        action(actionName.toLatin1().constData())->trigger();
        FrmPrincipal::setExportFolder(m_dir.path());
        // The box has an empty title and names the file it tried to write under the bad folder.
        QCOMPARE(boxes, QStringList(QStringLiteral("|#ERROR gerenating file in: %1/%2").arg(path, file)));
        // A failed export opens nothing.
        QCOMPARE(opened.size(), 1);

        // A write that fails half way leaves the old file as it was.
        boxes.clear();
        // The file's current bytes, kept to compare after the failed write.
        const QByteArray old = fileBytes(path);
        {
            // For this scope, writes are limited to 16 bytes, so the export fails partway through.
            FileSizeLimit limit(16);
            action(actionName.toLatin1().constData())->trigger();
        }
        // This time the box names the full path alone.
        QCOMPARE(boxes, QStringList(QStringLiteral("|#ERROR gerenating file in: ") + path));
        // The old contents survive, so a failed export leaves the existing file untouched.
        QCOMPARE(fileBytes(path), old);
        QCOMPARE(opened.size(), 1);
    }

private:
    // Finds a QAction by object name; returns null when there is none.
    QAction *action(const char *name) const { return m_window->findChild<QAction *>(QLatin1String(name)); }

    // Toggles through btnUnlockClick only when the state differs. To unlock, developer mode is
    // turned on just for that click, so no prompt is shown; to lock, the padlock locks without
    // asking. The final compare marks the calling test failed if the toggle did not take.
    void setLocked(bool locked)
    {
        if (m_window->isLocked() == locked)
            return;
        if (!locked)
            qputenv("IN_DEVELOPER_MODE", "true");   // accepted without asking
        m_window->btnUnlockClick();
        qunsetenv("IN_DEVELOPER_MODE");
        QCOMPARE(m_window->isLocked(), locked);
    }

    // Searches top-level rows only, matching the TreeNode pointer stored under Qt::UserRole + 1 in
    // column 0. It fails the test when the node has no top-level row.
    void selectNode(TreeNode *node)
    {
        QStandardItemModel *model = m_window->model();
        for (int r = 0; r < model->rowCount(); ++r) {
            if (model->item(r)->data(Qt::UserRole + 1).value<void *>() == node) {
                m_window->treeView()->selectionModel()->select(model->index(r, 0),
                                                               QItemSelectionModel::ClearAndSelect
                                                                   | QItemSelectionModel::Rows);
                QCOMPARE(m_window->selectedNode(), node);
                return;
            }
        }
        QFAIL("node not shown");
    }

    // Selects the row of a node anywhere in the tree.
    // The first row of the tree, depth first, for which `match` holds.
    QModelIndex findRow(const std::function<bool(const QModelIndex &)> &match) const
    {
        // The recursive lambda, held in a std::function, checks each row before its children and
        // yields an invalid index when nothing matches.
        QStandardItemModel *model = m_window->model();
        std::function<QModelIndex(const QModelIndex &)> find = [&](const QModelIndex &parent) {
            for (int r = 0; r < model->rowCount(parent); ++r) {
                const QModelIndex index = model->index(r, 0, parent);
                if (match(index))
                    return index;
                const QModelIndex below = find(index);
                if (below.isValid())
                    return below;
            }
            return QModelIndex();
        };
        return find(QModelIndex());
    }

    // Matches column-0 display text; with no match, the invalid index gives a null pointer.
    TreeNode *findTreeNode(const QString &text) const
    {
        const QModelIndex index = findRow([&](const QModelIndex &i) { return i.data().toString() == text; });
        return static_cast<TreeNode *>(index.data(Qt::UserRole + 1).value<void *>());
    }

    // Like selectNode, but searches the whole tree, so nested rows such as Scripts or a board can
    // be selected.
    void selectTreeNode(TreeNode *node)
    {
        const QModelIndex index =
            findRow([node](const QModelIndex &i) { return i.data(Qt::UserRole + 1).value<void *>() == node; });
        QVERIFY(index.isValid());
        m_window->treeView()->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect
                                                                  | QItemSelectionModel::Rows);
        QCOMPARE(m_window->selectedNode(), node);
    }

    // The clock is taken to be the window's only running direct-child timer with a 1000 ms
    // interval. Zero such timers, or several, give nullptr, which the caller's QVERIFY rejects.
    QTimer *windowClock() const
    {
        QList<QTimer *> clocks;
        for (QTimer *timer : m_window->findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly))
            if (timer->isActive() && timer->interval() == 1000)
                clocks << timer;
        return clocks.size() == 1 ? clocks.first() : nullptr;
    }

    // Holds the config, the log, the exports and the bin working folder; it is removed with the
    // fixture.
    QTemporaryDir m_dir;
    quint16 m_port = 0;
    quint16 m_boardPort = 0;
    // Every logged line, appended by the direct connection made in initTestCase.
    QStringList m_log;
    // Declared before m_window, so it is destroyed after the window.
    RecordingWindowSystem m_windows;
    std::unique_ptr<FrmPrincipal> m_window;
};

// Creates the QApplication the widgets need, then runs each private slot as a test.
QTEST_MAIN(TstFrmPrincipal)
#include "tst_frmprincipal.moc"
