/*
 * Builds the main window's tree on a QStandardItemModel with four header columns, then lets each
 * of the four modules detect what it finds and hang nodes under two group nodes. The three public
 * slots add, remove and relabel rows keyed by TreeNode, and m_rows maps each node to its three row
 * items. Ticks flow back through itemChanged into onItemChanged and so to the node. The install
 * and uninstall buttons call each module in the same fixed order, and the static currentWindow
 * lets instance() return this window from construction to destruction.
 */
#include "installer/FrmPrincipal.h"

#include "ui_FrmPrincipal.h"

#include "common/Logger.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QStandardItemModel>

namespace Installer {

namespace {

// Set by the constructor and cleared by the destructor only while it still names that window.
FrmPrincipal *currentWindow = nullptr;

// Row items carry their node under this role, so a tick finds its way back.
constexpr int NodeRole = Qt::UserRole + 1;

struct Column
{
    const char *header;
    int width;
};
// buildTree makes one header per entry, so the model has four columns although each row fills only
// the first three; the last has no header and is one pixel wide.
const Column Columns[] = {{"Software", 350}, {"Location", 500}, {"Status", 100}, {"", 1}};

} // namespace

// The modules are built from m_env, the window's own copy of env; this relies on m_env being
// declared before them, since members are initialised in declaration order.
FrmPrincipal::FrmPrincipal(const InstallerEnvironment &env, QWidget *parent)
    : QMainWindow(parent)
    , ui(std::make_unique<Ui::FrmPrincipal>())
    , m_clockLabel(new QLabel(this))
    , m_versionLabel(new QLabel(this))
    , m_model(new QStandardItemModel(this))
    , m_env(env)
    , m_msfs(m_env)
    , m_p3d(m_env)
    , m_xplane(m_env)
    , m_service(m_env)
{
    ui->setupUi(this);
    // From here on instance() returns this window, including while buildTree below runs the
    // modules' detection.
    currentWindow = this;
    m_log = Logger::instance();
    setWindowTitle(QStringLiteral("%1 v%2").arg(QApplication::applicationName(), QApplication::applicationVersion()));

    m_clockLabel->setAlignment(Qt::AlignCenter);
    m_clockLabel->setMinimumWidth(256);
    m_versionLabel->setText(QStringLiteral("v%1").arg(QApplication::applicationVersion()));
    m_versionLabel->setAlignment(Qt::AlignCenter);
    m_versionLabel->setMinimumWidth(64);
    ui->statusBar->addWidget(m_clockLabel);
    ui->statusBar->addWidget(m_versionLabel);

    connect(&m_clock, &QTimer::timeout, this, &FrmPrincipal::updateClock);
    // The label stays empty until the first timeout, one second after start.
    m_clock.start(1000);
    buildTree();
}

FrmPrincipal::~FrmPrincipal()
{
    m_log->writeInfo("[EOF]");
    ui.reset();
    // The check keeps a later window from being forgotten when an earlier one is destroyed.
    if (currentWindow == this)
        currentWindow = nullptr;
}

FrmPrincipal *FrmPrincipal::instance()
{
    return currentWindow;
}

// Headers and widths come from Columns; the root node holds a plugin group, where the three plugin
// modules detect in turn, and a package group for the service.
void FrmPrincipal::buildTree()
{
    ui->treeView->setModel(m_model);
    m_model->setColumnCount(int(std::size(Columns)));
    for (int column = 0; column < int(std::size(Columns)); ++column) {
        auto *header = new QStandardItem(QString::fromLatin1(Columns[column].header));
        header->setTextAlignment(Qt::AlignCenter);
        m_model->setHorizontalHeaderItem(column, header);
        ui->treeView->setColumnWidth(column, Columns[column].width);
    }
    // Every item change, text or tick, reaches onItemChanged, which filters for checkable items.
    connect(m_model, &QStandardItemModel::itemChanged, this, &FrmPrincipal::onItemChanged);

    TreeNode *root = makeNode(nullptr, QStringLiteral("://FeatherIcons/grid.svg"), QStringLiteral("Velmora"));
    TreeNode *plugins =
        makeNode(root, QStringLiteral("://FeatherIcons/command.svg"), QStringLiteral("Velmora Plugins:"));
    m_msfs.detect(plugins);
    m_p3d.detect(plugins);
    m_xplane.detect(plugins);
    TreeNode *packages =
        makeNode(root, QStringLiteral("://FeatherIcons/package.svg"), QStringLiteral("Software Packages:"));
    m_service.detect(packages);
    ui->treeView->expandAll();
}

TreeNode *FrmPrincipal::makeNode(TreeNode *base, const QString &icon, const QString &text)
{
    // Group nodes, like module rows, are owned by the application object rather than by the
    // window.
    auto *node = new TreeNode(base, QCoreApplication::instance());
    node->setIcon(icon);
    node->setText(text);
    return node;
}

void FrmPrincipal::scrollToTop()
{
    // Called after each append and removal, so new rows always appear expanded and the view
    // returns to the top.
    ui->treeView->expandAll();
    ui->treeView->verticalScrollBar()->setValue(0);
}

// Ignores a node that already has a row, and one whose base has no row yet, so a child must arrive
// after its base; a null base puts the row at top level.
void FrmPrincipal::slotTreeAppend(TreeNode *base, TreeNode *current, const QString &icon, const QString &text)
{
    if (m_rows.contains(current))
        return;
    if (base && !m_rows.contains(base))
        return;
    auto *name = new QStandardItem(QIcon(icon), text);
    auto *location = new QStandardItem();
    auto *status = new QStandardItem();
    for (QStandardItem *item : {name, location, status})
        item->setEditable(false);
    location->setTextAlignment(Qt::AlignLeft);
    status->setTextAlignment(Qt::AlignCenter);
    // Only the name and location items carry the node; the status item has none and never becomes
    // checkable, so its changes stop in onItemChanged.
    name->setData(QVariant::fromValue(current), NodeRole);
    location->setData(QVariant::fromValue(current), NodeRole);
    const QList<QStandardItem *> row{name, location, status};
    // Child rows go under the base's first (name) item, which is what nests them in the tree.
    if (base)
        m_rows.value(base).first()->appendRow(row);
    else
        m_model->appendRow(row);
    m_rows.insert(current, row);
    scrollToTop();
}

void FrmPrincipal::slotTreeRemove(TreeNode *current)
{
    if (!m_rows.contains(current))
        return;
    // The name item of the row; every child row hangs beneath it.
    QStandardItem *first = m_rows.value(current).first();
    // The rows beneath go with it: forget them too.
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        QStandardItem *item = it.value().first();
        bool beneath = false;
        // Walks the row's name item up through its parents: a grandchild reaches first in two
        // steps and is erased, and first's own entry matches at once, so current is dropped too.
        for (QStandardItem *up = item; up && !beneath; up = up->parent())
            beneath = up == first;
        // erase returns the following entry, so erasing inside the loop skips none.
        it = beneath ? m_rows.erase(it) : std::next(it);
    }
    // Top-level rows have no parent item and are removed through the model; removing a row deletes
    // its items.
    if (QStandardItem *parent = first->parent())
        parent->removeRow(first->row());
    else
        m_model->removeRow(first->row());
    scrollToTop();
}

void FrmPrincipal::slotTreeUpdate(TreeNode *current, TreeColumn column, const QString &text)
{
    if (!m_rows.contains(current))
        return;
    // Items are indexed 0 name, 1 location, 2 status, the order slotTreeAppend built them in.
    const QList<QStandardItem *> &row = m_rows[current];
    switch (column) {
    case TreeColumnName:
        row[0]->setText(text);
        break;
    case TreeColumnLocation:
        row[1]->setText(text);
        if (current->checkable) {
            // The state first: an item that turns checkable without one would
            // report itself unticked and untick its node.
            row[1]->setCheckState(current->checked() ? Qt::Checked : Qt::Unchecked);
            row[1]->setCheckable(true);
        }
        break;
    case TreeColumnStatus:
        row[2]->setText(text);
        break;
    case TreeColumnIcon:
        // For this column the text is an icon resource path, not a label.
        row[0]->setIcon(QIcon(text));
        break;
    }
}

// A tick sets the node checked and an untick clears it; a partial check state changes nothing.
void FrmPrincipal::onItemChanged(QStandardItem *item)
{
    // The first setCheckState in slotTreeUpdate runs before setCheckable, so it stops here and
    // does not reach the node.
    if (!item->isCheckable())
        return;
    auto *node = item->data(NodeRole).value<TreeNode *>();
    if (!node)
        return;
    if (item->checkState() == Qt::Checked)
        node->setChecked(true);
    else if (item->checkState() == Qt::Unchecked)
        node->setChecked(false);
}

void FrmPrincipal::on_btnInstall_clicked()
{
    // Calls install on each module in the order they detected, then shows the completion message.
    m_msfs.install();
    m_p3d.install();
    m_xplane.install();
    m_service.install();
    MessageBox::information(this, QStringLiteral("Installation Complete"),
                            QStringLiteral("The selected items have been installed successfully."));
}

void FrmPrincipal::on_btnUninstall_clicked()
{
    m_msfs.uninstall();
    m_p3d.uninstall();
    m_xplane.uninstall();
    m_service.uninstall();
    MessageBox::information(this, QStringLiteral("Removal Complete"),
                            QStringLiteral("The selected items have been removed successfully."));
}

// Acts only when the tab at index 1 becomes current: reads the whole log as UTF-8 and shows it; an
// unnamed or unopenable log leaves the view as it was.
void FrmPrincipal::on_tabWidget_currentChanged(int index)
{
    if (ui->tabWidget->currentIndex() != 1)
        return;
    QFile file(m_log->fileName);
    if (m_log->fileName.isEmpty() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    QString text;
    while (!file.atEnd())
        text += QString::fromUtf8(file.readLine());
    ui->log->setPlainText(text);
}

void FrmPrincipal::updateClock()
{
    // Long weekday and month names with 24-hour time, refreshed each second by m_clock.
    m_clockLabel->setText(QDateTime::currentDateTime().toString(QStringLiteral("dddd dd MMMM, yyyy - hh:mm:ss")));
}

void FrmPrincipal::on_actionExit_triggered()
{
    close();
}

void FrmPrincipal::on_actionAboutQt_triggered()
{
    QApplication::aboutQt();
}

void FrmPrincipal::closeEvent(QCloseEvent *event)
{
    // Every close, including the Exit action's close(), asks first; No keeps the window open.
    const auto answer = MessageBox::question(this, QStringLiteral("Service"),
                                             QStringLiteral("Do you really want to terminate this installer ?"),
                                             QMessageBox::Yes | QMessageBox::No);
    if (answer == QMessageBox::Yes)
        event->accept();
    else
        event->ignore();
}

} // namespace Installer
