#include "service/ui/FrmPrincipal.h"

#include "common/Logger.h"
#include "common/OsTools.h"
#include "service/app/Velmora.h"
#include "service/core/VarClient.h"
#include "service/core/VarNode.h"

#include <QApplication>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTimer>
#include <QTreeView>

namespace {

FrmPrincipal *mainWindow = nullptr;
// Counts down the connected clock ticks that clear the service action; a process value.
int resetCounter = 5;

constexpr int nodeRole = Qt::UserRole + 1;
constexpr int columnCount = 9;
const char *const noSimulator = "-- Engine Simulation Undefined or Not Connected --";

struct Column
{
    const char *header;
    int width;
};
constexpr Column columns[columnCount] = {
    {"Item", 280}, {"Tag", 160}, {"Address", 160}, {"Rx/Tx", 50}, {"Fail", 50},
    {"I/O", 70},   {"Active", 120}, {"State", 60}, {"", 1},
};

} // namespace

FrmPrincipal *FrmPrincipal::instance()
{
    return mainWindow;
}

FrmPrincipal::FrmPrincipal(QWidget *parent)
    : QMainWindow(parent),
      m_logger(Logger::instance()),
      m_client(VarClient::instance()),
      m_treeView(new QTreeView(this)),
      m_model(new QStandardItemModel(0, columnCount, this)),
      m_identity(new QLabel(QString::fromLatin1(noSimulator), this)),
      m_clock(new QTimer(this))
{
    setObjectName(QStringLiteral("FrmPrincipal"));
    resize(1024, 768);
    setCentralWidget(m_treeView);
    mainWindow = this;
    TreeNode::setWindow(this);

    setWindowTitle(QStringLiteral("%1 v%2").arg(QStringLiteral("Velmora Service"), QStringLiteral("1.0.0.0")));
    m_identity->setMinimumWidth(300);
    m_identity->setAlignment(Qt::AlignCenter);
    statusBar()->addWidget(m_identity);
    connect(m_clock, &QTimer::timeout, this, &FrmPrincipal::slotUpdateClock);
    m_clock->start(1000);

    m_manufacturer = m_client->getVarNode("var:uni.simulator.manufacturer.value", false);
    m_product = m_client->getVarNode("var:uni.simulator.product.value", false);
    m_version = m_client->getVarNode("var:uni.simulator.version.value", false);
    m_serviceAction = m_client->getVarNode("var:uni.system.general.action.service.value", false);

    m_treeView->setModel(m_model);
    for (int c = 0; c < columnCount; ++c) {
        auto *header = new QStandardItem(QString::fromLatin1(columns[c].header));
        header->setTextAlignment(Qt::AlignCenter);
        m_model->setHorizontalHeaderItem(c, header);
        m_treeView->setColumnWidth(c, columns[c].width);
    }

    m_core = new Velmora;
    m_core->start();
}

FrmPrincipal::~FrmPrincipal()
{
    m_clock->stop();
    m_core->stop();
    delete m_core;
    m_core = nullptr;
    m_logger->writeInfo("[EOF]");
    TreeNode::setWindow(nullptr);
    if (mainWindow == this)
        mainWindow = nullptr;
}

QString FrmPrincipal::identityText() const
{
    return m_identity->text();
}

void FrmPrincipal::slotUpdateClock()
{
    if (!m_client->isConnected()) {
        m_identity->setText(QString::fromLatin1(noSimulator));
        resetCounter = 5;
        return;
    }
    m_identity->setText(m_manufacturer->getString() + QLatin1Char(' ') + m_product->getString()
                        + QStringLiteral(" - ") + m_version->getString() + QLatin1Char(' '));
    // The first connected ticks clear an action left over from before.
    if (resetCounter > 0) {
        --resetCounter;
        m_serviceAction->setUInt8(0);
        return;
    }
    switch (m_serviceAction->getUInt8()) {
    case 1:
        m_quitWithoutAsking = true;
        QCoreApplication::quit();
        break;
    case 2:
        (new OsTools)->systemReboot(3000); // kept, so that its delayed action runs
        break;
    case 3:
        (new OsTools)->systemShutdown(3000);
        break;
    default:
        break;
    }
}

void FrmPrincipal::expandAll()
{
    m_treeView->expandAll();
    m_treeView->verticalScrollBar()->setValue(0);
}

void FrmPrincipal::slotTreeAppend(TreeNode *base, TreeNode *current, const QString &icon, const QString &text)
{
    if (!current || m_rows.contains(current))
        return;
    QList<QStandardItem *> row;
    auto *first = new QStandardItem(QIcon(icon), text);
    first->setData(QVariant::fromValue(static_cast<void *>(current)), nodeRole);
    first->setEditable(false);
    row << first;
    for (int c = 1; c < columnCount - 1; ++c) {
        auto *item = new QStandardItem;
        item->setTextAlignment(Qt::AlignCenter);
        item->setEditable(false);
        row << item;
    }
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
    // Rows below it go with it: forget them too.
    for (auto other = m_rows.begin(); other != m_rows.end();) {
        QStandardItem *item = other.value().first();
        bool inside = false;
        for (QStandardItem *p = item->parent(); p; p = p->parent())
            inside = inside || p == first;
        other = inside ? m_rows.erase(other) : std::next(other);
    }
    m_rows.remove(current);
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
    if (it == m_rows.constEnd() || column < TreeColumnItem || column > TreeColumnIcon)
        return;
    if (column == TreeColumnIcon) {
        it.value().first()->setIcon(QIcon(text));
        return;
    }
    QStandardItem *item = it.value().at(column);
    if (foreground != QColor(Qt::black))
        item->setForeground(foreground);
    if (background != QColor(Qt::white))
        item->setBackground(background);
    item->setText(text);
}
