/*
 * The main window: a tree of TreeNode rows built and changed through slotTreeAppend,
 * slotTreeUpdate and slotTreeRemove, toolbar buttons that run an action on the selected node, a
 * padlock, a log tab and a status bar refreshed each second. m_rows maps each shown node to its
 * row of items, and m_selected is dropped when its row goes. The constructor installs the window
 * openers other components call, then creates and starts the core; the destructor stops and
 * deletes the core before clearing them. While connected, each clock tick also polls the
 * simulator's service-action byte to quit, reboot or shut down.
 */
#include "service/ui/FrmPrincipal.h"

#include "ui_FrmPrincipal.h"

#include "catalog/VarClient.h"
#include "catalog/VarExport.h"
#include "catalog/VarNode.h"
#include "common/Logger.h"
#include "common/OsTools.h"
#include "platform/MessageBox.h"
#include "service/app/Velmora.h"
#include "service/core/AppNetTcpVarClient.h"
#include "service/devices/DevEval.h"
#include "service/scripting/DlgLuaScriptEditor.h"
#include "service/scripting/Scripts.h"
#include "service/ui/DeveloperAccess.h"
#include "service/ui/DlgConfig.h"
#include "service/ui/DlgScreenPosEditor.h"
#include "service/ui/FrmVarClientDebugger.h"
#include "service/ui/FrmVarsDebugger.h"
#include "service/ui/ScreenPos.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFile>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTextStream>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

namespace {

// Set by the constructor and cleared by the destructor only while it still names that window; read
// by instance().
FrmPrincipal *mainWindow = nullptr;
// Counts down the connected clock ticks that clear the service action; a process value.
int resetCounter = 5;

const char *const applicationName = "Velmora Service";
const char *const applicationVersion = "1.0.0.0";
const char *const noSimulator = "-- Engine Simulation Undefined or Not Connected --";
// The item role holding the row's TreeNode pointer, set on column 0 only.
constexpr int nodeRole = Qt::UserRole + 1;
// Index of the log tab; refreshLog reads the file only while this tab is current.
constexpr int logTab = 1;
// Milliseconds given to OsTools before a reboot or shutdown.
constexpr int powerActionDelay = 3000;

struct Column
{
    const char *header;
    int width;
};
// One entry per model column. The last one, headed empty and 1 wide, is a filler for which
// slotTreeAppend creates no item.
constexpr Column columns[] = {
    {"Item", 280}, {"Tag", 160},    {"Address", 160}, {"Rx/Tx", 50}, {"Fail", 50},
    {"I/O", 70},   {"Active", 120}, {"State", 60},    {"", 1},
};
constexpr int columnCount = int(std::size(columns));

// The item actions: which flag a node needs, and the box shown when it lacks it.
struct ItemAction
{
    // A pointer to member, read with ->* on the selected node in itemAction.
    quint8 TreeNode::*flag;
    const char *title;
    const char *missing;
};
// Indexed by the TreeNode::Action value, so the order of the entries has to follow the enum's
// values.
const ItemAction itemActions[] = {
    {&TreeNode::configFlag, "Configurations", "Selected item has no settings."},
    {&TreeNode::editFlag, "Edit", "Selected item has no edits."},
    {&TreeNode::infoFlag, "Edit", "Selected item has no informations."},
};

struct Padlock
{
    const char *icon;
    const char *toolTip;
};
constexpr Padlock locked{":/FeatherIcons/lock.svg", "Unlock System"};
constexpr Padlock unlocked{":/FeatherIcons/unlock.svg", "Lock System"};

bool desktopOpen(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

// Opens exported files; setUrlOpener with null restores the desktop opener.
FrmPrincipal::UrlOpener urlOpener = desktopOpen;
// Empty means exports go next to the executable.
QString exportFolder;

void runSettingsDialog()
{
    DlgConfig::run();
}

} // namespace

FrmPrincipal *FrmPrincipal::instance()
{
    return mainWindow;
}

void FrmPrincipal::setUrlOpener(UrlOpener opener)
{
    urlOpener = opener ? opener : desktopOpen;
}

void FrmPrincipal::setExportFolder(const QString &folder)
{
    exportFolder = folder;
}

// Days are counted apart and the rest is formatted as a UTC time of day: 90,061,000 ms gives
// "Uptime: 1 day, 01:01:01", and 3,600,000 ms gives "Uptime: 01:00:00".
QString FrmPrincipal::uptimeText(qint64 elapsedMsecs)
{
    const qint64 days = elapsedMsecs / 86400000;
    QString text = QStringLiteral("Uptime: ");
    if (days == 1)
        text += QStringLiteral("1 day, ");
    else if (days > 1)
        text += QStringLiteral("%1 days, ").arg(days);
    return text + QDateTime::fromMSecsSinceEpoch(elapsedMsecs, Qt::UTC).toString(QStringLiteral("hh:mm:ss"));
}

FrmPrincipal::FrmPrincipal(QWidget *parent)
    : QMainWindow(parent),
      m_ui(new Ui::FrmPrincipal),
      m_clockLabel(new QLabel(this)),
      m_uptimeLabel(new QLabel(this)),
      m_versionLabel(new QLabel(this)),
      m_identityLabel(new QLabel(this)),
      m_powerTools(new OsTools(this)),
      m_model(new QStandardItemModel(0, columnCount, this))
{
    m_ui->setupUi(this);
    mainWindow = this;
    TreeNode::setWindow(this);
    m_logger = Logger::instance();
    m_client = VarClient::instance();
    setWindowTitle(QStringLiteral("%1 v%2").arg(QLatin1String(applicationName), QLatin1String(applicationVersion)));

    addToolButton("btnExpand", ":/FeatherIcons/maximize.svg", "Expand tree view", &FrmPrincipal::btnExpandClick, false);
    addToolButton("btnCollapse", ":/FeatherIcons/minimize.svg", "Collapse tree view", &FrmPrincipal::btnCollapseClick,
                  true);
    addToolButton("btnRefresh", ":/FeatherIcons/refresh-ccw.svg", "Refresh tree view",
                  &FrmPrincipal::btnRefreshClick, true);
    addToolButton("btnConfig", ":/FeatherIcons/settings.svg", "Config item", &FrmPrincipal::btnConfigClick, false);
    addToolButton("btnEdit", ":/FeatherIcons/edit-3.svg", "Edit item", &FrmPrincipal::btnEditClick, true);
    addToolButton("btnInfo", ":/FeatherIcons/info.svg", "Informations", &FrmPrincipal::btnInfoClick, true);
    m_lockButton = addToolButton("btnLock", locked.icon, locked.toolTip, &FrmPrincipal::btnUnlockClick, true);
    addToolButton("btnExit", ":/FeatherIcons/x.svg", "Exit application", &FrmPrincipal::btnExitClick, false);
    // Starts locked unless in developer mode, where requestUnlock would accept at once anyway.
    m_locked = !DeveloperAccess::isDeveloperMode();
    showLock();

    const QList<QPair<QLabel *, int>> labels = {
        {m_clockLabel, 260}, {m_uptimeLabel, 140}, {m_versionLabel, 64}, {m_identityLabel, 300}};
    for (const auto &[label, width] : labels) {
        label->setAlignment(Qt::AlignCenter);
        label->setMinimumWidth(width);
        statusBar()->addWidget(label);
    }
    // Uptime is measured from this moment, not from process start.
    m_startTime = QDateTime::currentDateTime();
    m_versionLabel->setText(QStringLiteral("v%1").arg(QLatin1String(applicationVersion)));
    m_clock = new QTimer(this);
    connect(m_clock, &QTimer::timeout, this, &FrmPrincipal::slotUpdateClock);
    m_clock->start(1000);
    m_identityLabel->setText(QString::fromLatin1(noSimulator));
    m_ui->tabWidget->setCurrentIndex(0);

    // The four nodes are looked up once here and read by every connected clock tick.
    m_manufacturer = m_client->getVarNode("var:uni.simulator.manufacturer.value", false);
    m_product = m_client->getVarNode("var:uni.simulator.product.value", false);
    m_version = m_client->getVarNode("var:uni.simulator.version.value", false);
    m_serviceAction = m_client->getVarNode("var:uni.system.general.action.service.value", false);

    m_ui->treeView->setModel(m_model);
    m_ui->treeView->header()->setDefaultAlignment(Qt::AlignCenter);
    for (int c = 0; c < columnCount; ++c) {
        auto *header = new QStandardItem(QString::fromLatin1(columns[c].header));
        header->setTextAlignment(Qt::AlignCenter);
        m_model->setHorizontalHeaderItem(c, header);
        m_ui->treeView->setColumnWidth(c, columns[c].width);
    }
    // The view has a selection model only after setModel, so this connect has to follow it.
    connect(m_ui->treeView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &FrmPrincipal::selectionChanged);

    // The openers are installed before the core is created and started, so they are in place for
    // whatever it starts.
    AppNetTcpVarClient::setSettingsDialog(runSettingsDialog);
    Scripts::setEditorOpener(DlgLuaScriptEditor::openFromTree);
    ScreenPos::setEditorOpener(DlgScreenPosEditor::openFromTree);
    m_core = new Velmora;
    m_core->start();
}

FrmPrincipal::~FrmPrincipal()
{
    m_clock->stop();
    m_core->stop();
    delete m_core;
    m_core = nullptr;
    // Reset in the reverse of the constructor's order: the core first, then the openers.
    AppNetTcpVarClient::setSettingsDialog(nullptr);
    Scripts::setEditorOpener(nullptr);
    ScreenPos::setEditorOpener(nullptr);
    // The vars debugger is closed and deleted here, not left to parent cleanup.
    if (m_varsDebugger) {
        m_varsDebugger->close();
        delete m_varsDebugger;
    }
    m_logger->writeInfo("[EOF]");
    TreeNode::setWindow(nullptr);
    // Cleared only while it still names this window, so a newer window's registration survives.
    if (mainWindow == this)
        mainWindow = nullptr;
    delete m_ui;
}

QTreeView *FrmPrincipal::treeView() const
{
    return m_ui->treeView;
}

QString FrmPrincipal::identityText() const
{
    return m_identityLabel->text();
}

// Adds a button to the main toolbar in call order, connected to a slot that takes the clicked
// flag, with a separator after it when asked.
QToolButton *FrmPrincipal::addToolButton(const char *name, const char *icon, const char *toolTip,
                                         void (FrmPrincipal::*slot)(bool), bool separator)
{
    auto *button = new QToolButton(this);
    button->setObjectName(QLatin1String(name));
    button->setIcon(QIcon(QLatin1String(icon)));
    button->setToolTip(QLatin1String(toolTip));
    connect(button, &QToolButton::clicked, this, slot);
    m_ui->mainToolBar->addWidget(button);
    if (separator)
        m_ui->mainToolBar->addSeparator();
    return button;
}

// Icons are cached by path, so rows with the same icon share one loaded QIcon.
QIcon FrmPrincipal::iconOf(const QString &path)
{
    auto it = m_icons.constFind(path);
    if (it == m_icons.constEnd())
        it = m_icons.insert(path, QIcon(path));
    return it.value();
}

void FrmPrincipal::showLock()
{
    // The locked look offers unlocking and the unlocked one offers locking.
    const Padlock &look = m_locked ? locked : unlocked;
    m_lockButton->setIcon(iconOf(QLatin1String(look.icon)));
    m_lockButton->setToolTip(QLatin1String(look.toolTip));
}

void FrmPrincipal::slotUpdateClock()
{
    const QDateTime now = QDateTime::currentDateTime();
    m_clockLabel->setText(now.toString(QStringLiteral("dddd, dd MMMM, yyyy - hh:mm:ss")));
    m_uptimeLabel->setText(uptimeText(m_startTime.msecsTo(now)));

    // While disconnected the countdown goes back to 5, so every reconnection clears the action
    // again before obeying it.
    if (!m_client->isConnected()) {
        m_identityLabel->setText(QString::fromLatin1(noSimulator));
        resetCounter = 5;
        return;
    }
    m_identityLabel->setText(m_manufacturer->getString() + QLatin1Char(' ') + m_product->getString()
                             + QStringLiteral(" - ") + m_version->getString() + QLatin1Char(' '));
    // The first connected ticks clear an action left over from before.
    if (resetCounter > 0) {
        --resetCounter;
        m_serviceAction->setUInt8(0);
        return;
    }
    // Read from the sixth connected tick on: 1 quits without the close question, 2 reboots, 3
    // shuts down, and any other value does nothing.
    switch (m_serviceAction->getUInt8()) {
    case 1:
        // closeEvent skips its question while this is set.
        m_quitWithoutAsking = true;
        QCoreApplication::quit();
        break;
    case 2:
        requestPowerAction(true);
        break;
    case 3:
        requestPowerAction(false);
        break;
    default:
        break;
    }
}

// The byte keeps its value tick after tick: one action waits for its delay at
// most, and a tick while it waits asks for nothing more.
void FrmPrincipal::requestPowerAction(bool reboot)
{
    if (m_powerTools->isPending())
        return;
    if (reboot)
        m_powerTools->systemReboot(powerActionDelay);
    else
        m_powerTools->systemShutdown(powerActionDelay);
}

void FrmPrincipal::btnExpandClick(bool)
{
    m_ui->treeView->expandAll();
}

void FrmPrincipal::btnCollapseClick(bool)
{
    m_ui->treeView->collapseAll();
}

void FrmPrincipal::btnRefreshClick(bool)
{
    // Collapses and re-expands the tree, and rereads the log only if its tab is shown.
    m_ui->treeView->collapseAll();
    m_ui->treeView->expandAll();
    refreshLog();
}

void FrmPrincipal::btnConfigClick(bool)
{
    itemAction(TreeNode::ActionConfig);
}

void FrmPrincipal::btnEditClick(bool)
{
    itemAction(TreeNode::ActionEdit);
}

void FrmPrincipal::btnInfoClick(bool)
{
    itemAction(TreeNode::ActionInfo);
}

void FrmPrincipal::itemAction(TreeNode::Action action)
{
    // A node whose row was removed is forgotten there; the map is checked too.
    if (!m_selected || !m_rows.contains(m_selected)) {
        MessageBox::warning(this, QStringLiteral("Action"), QStringLiteral("Select an item from the list below."));
        return;
    }
    // Checked in order: a selection, then the lock, then the node's flag, so a locked node without
    // the action still asks for the padlock first.
    if (m_selected->lockFlag && m_locked) {
        MessageBox::warning(this, QStringLiteral("Unlock System"),
                            QStringLiteral("Please unlock the system using the padlock icon."));
        return;
    }
    const ItemAction &entry = itemActions[action];
    if (!(m_selected->*entry.flag)) {
        MessageBox::warning(this, QLatin1String(entry.title), QLatin1String(entry.missing));
        return;
    }
    switch (action) {
    case TreeNode::ActionConfig:
        m_selected->actionConfig();
        break;
    case TreeNode::ActionEdit:
        m_selected->actionEdit();
        break;
    case TreeNode::ActionInfo:
        m_selected->actionInfo();
        break;
    }
}

void FrmPrincipal::btnUnlockClick(bool)
{
    // Locking needs no code; only unlocking goes through DeveloperAccess.
    if (!m_locked) {
        m_locked = true;
        showLock();
        return;
    }
    switch (DeveloperAccess::requestUnlock(this, QStringLiteral("Password for unlock system:"))) {
    case DeveloperAccess::Cancelled:
        MessageBox::warning(this, QStringLiteral("Unlock"), QStringLiteral("Canceled by user !"));
        break;
    case DeveloperAccess::Wrong:
        MessageBox::warning(this, QStringLiteral("Unlock"), QStringLiteral("Wrong password !"));
        break;
    case DeveloperAccess::Accepted:
        m_locked = false;
        showLock();
        break;
    default:
        break;
    }
}

void FrmPrincipal::btnExitClick(bool)
{
    close();
}

void FrmPrincipal::quitActionClose()
{
    close();
}

void FrmPrincipal::on_actionFileExit_triggered()
{
    close();
}

void FrmPrincipal::on_actionHelpAboutQt_triggered()
{
    QMessageBox::aboutQt(this);
}

void FrmPrincipal::on_tabWidget_currentChanged(int)
{
    refreshLog();
}

void FrmPrincipal::on_actionVarsDebugger_triggered()
{
    // One vars debugger is kept and reused; the client debugger below is created anew on each use.
    if (!m_varsDebugger)
        m_varsDebugger = new FrmVarsDebugger(this);
    m_varsDebugger->show();
    m_varsDebugger->activateWindow();
    m_varsDebugger->raise();
}

void FrmPrincipal::on_actionVarClientDebugger_triggered()
{
    (new FrmVarClientDebugger(this))->show();
}

void FrmPrincipal::on_actionExportVarsToHTML5_triggered()
{
    exportTo("/vars.html", exportVarsToHTML5);
}

void FrmPrincipal::on_actionExportVarsToText_triggered()
{
    exportTo("/vars.txt", exportVarsToText);
}

void FrmPrincipal::on_actionVarClientExportToText_triggered()
{
    // A lambda with no captures converts to the plain function pointer that exportTo takes.
    exportTo("/varclient.txt", [](const QString &path) { return VarClient::instance()->exportToText(path); });
}

void FrmPrincipal::exportTo(const char *fileName, bool (*exporter)(const QString &))
{
    // Example: with no folder set and the program in /opt/app, vars.txt is written to
    // /opt/app/vars.txt and opened only if the exporter returns true.
    const QString folder = exportFolder.isEmpty() ? QCoreApplication::applicationDirPath() : exportFolder;
    const QString path = folder + QLatin1String(fileName);
    if (exporter(path))
        urlOpener(QUrl::fromLocalFile(path));
    else
        MessageBox::show(QMessageBox::NoIcon, nullptr, QString(), QStringLiteral("#ERROR gerenating file in: ") + path);
}

void FrmPrincipal::on_actionExport_ALL_Lua_Scripts_triggered()
{
    DevEval::exportAllScripts();
}

void FrmPrincipal::on_actionConfig_triggered()
{
    DlgConfig::run();
}

void FrmPrincipal::selectionChanged(const QItemSelection &selected, const QItemSelection &)
{
    const QModelIndexList indexes = selected.indexes();
    if (indexes.isEmpty())
        return;
    // A selection spans every column, and the node pointer is on column 0, so the first index is
    // moved there. A change that selects nothing keeps the previous node.
    const QModelIndex first = indexes.first().siblingAtColumn(0);
    m_selected = static_cast<TreeNode *>(first.data(nodeRole).value<void *>());
}

void FrmPrincipal::refreshLog()
{
    if (m_ui->tabWidget->currentIndex() != logTab)
        return;
    // The whole log file is read line by line on each call; if it cannot be opened, the tab keeps
    // its old text.
    QFile file(m_logger->fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    QTextStream in(&file);
    QString text;
    while (!in.atEnd())
        text += in.readLine() + QLatin1Char('\n');
    m_ui->log->setPlainText(text);
}

void FrmPrincipal::closeEvent(QCloseEvent *event)
{
    // Only an answer of No keeps the window open; a quit from a service action skips the question.
    if (!m_quitWithoutAsking
        && MessageBox::question(this, QStringLiteral("Service"),
                                QStringLiteral("Do you really want to terminate this service ?"),
                                QMessageBox::Yes | QMessageBox::No)
               == QMessageBox::No) {
        event->ignore();
        return;
    }
    event->accept();
}

void FrmPrincipal::expandAll()
{
    m_ui->treeView->expandAll();
    // Every append and removal expands the whole tree and scrolls it back to the top.
    m_ui->treeView->verticalScrollBar()->setValue(0);
}

void FrmPrincipal::slotTreeAppend(TreeNode *base, TreeNode *current, const QString &icon, const QString &text)
{
    // A null node, or one already shown, is ignored, so appending the same node twice adds one
    // row.
    if (!current || m_rows.contains(current))
        return;
    QList<QStandardItem *> row;
    auto *first = new QStandardItem(iconOf(icon), text);
    first->setData(QVariant::fromValue(static_cast<void *>(current)), nodeRole);
    first->setEditable(false);
    row << first;
    // The items for the middle columns start blank; the filler column gets none.
    for (int c = 1; c < columnCount - 1; ++c) {
        auto *item = new QStandardItem;
        item->setTextAlignment(Qt::AlignCenter);
        item->setEditable(false);
        row << item;
    }
    // A null base makes a top-level row. A base that is not shown gets no child, and the built
    // items are freed, since no model owns them.
    if (!base) {
        m_model->appendRow(row);
        m_rows.insert(current, row);
    } else if (m_rows.contains(base)) {
        m_rows.value(base).first()->appendRow(row);
        m_rows.insert(current, row);
    } else {
        qDeleteAll(row);
    }
    expandAll();
}

void FrmPrincipal::slotTreeRemove(TreeNode *current)
{
    const auto it = m_rows.find(current);
    if (it == m_rows.end())
        return;
    QStandardItem *first = it.value().first();
    // Rows below it go with it: forget them too, and the selection among them.
    for (auto other = m_rows.begin(); other != m_rows.end();) {
        bool inside = other.key() == current;
        for (QStandardItem *p = other.value().first()->parent(); p && !inside; p = p->parent())
            inside = p == first;
        if (inside && other.key() == m_selected)
            m_selected = nullptr;
        other = inside ? m_rows.erase(other) : std::next(other);
    }
    // Removing the row from its parent item, or from the model for a top-level row, deletes its
    // items along with their children.
    if (QStandardItem *parent = first->parent())
        parent->removeRow(first->row());
    else
        m_model->removeRow(first->row());
    expandAll();
}

void FrmPrincipal::slotTreeUpdate(TreeNode *current, TreeColumn column, const QString &text,
                                  const QColor &foreground, const QColor &background)
{
    const auto it = m_rows.constFind(current);
    // Unknown nodes and columns outside TreeColumnItem to TreeColumnIcon are ignored. For
    // TreeColumnIcon, text is an icon path for column 0.
    if (it == m_rows.constEnd() || column < TreeColumnItem || column > TreeColumnIcon)
        return;
    if (column == TreeColumnIcon) {
        it.value().first()->setIcon(iconOf(text));
        return;
    }
    // Other columns index the row directly, so each of their TreeColumn values has to equal its
    // model column position.
    QStandardItem *item = it.value().at(column);
    // Black foreground and white background mean "no change", so those exact colors are never set
    // through here.
    if (foreground != QColor(Qt::black))
        item->setForeground(foreground);
    if (background != QColor(Qt::white))
        item->setBackground(background);
    item->setText(text);
}
