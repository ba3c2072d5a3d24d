/*
 * Builds the dialog both variable debuggers share. The constructor sets up the form and a 50 ms
 * timer. A subclass fills the item model and then calls finish(), which puts the filter proxy
 * between model and tree, adds the headers and the status label, and starts the timer. The search
 * field's text reaches the proxy through the form's connection of slots by name. The copy key is
 * caught both on the tree and on the dialog, so it always copies the current cell.
 */
#include "service/ui/VarDebuggerWindow.h"

#include "ui_VarDebugger.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTimer>

namespace {

constexpr int refreshMsecs = 50;

} // namespace

VarDebuggerWindow::VarDebuggerWindow(const char *objectName, const char *title, QWidget *parent)
    : QDialog(parent), m_ui(new Ui::VarDebugger), m_model(new QStandardItemModel(this)),
      m_proxy(new QSortFilterProxyModel(this)), m_timer(new QTimer(this))
{
    // The dialog is named before setupUi because the generated form only names a widget that has
    // no name yet.
    if (this->objectName().isEmpty())
        setObjectName(QLatin1String(objectName));
    m_ui->setupUi(this);
    resize(950, 600);
    setWindowTitle(QLatin1String(title));
    m_timer->setInterval(refreshMsecs);
    // The tree takes the copy key before the dialog sees it.
    m_ui->treeView->installEventFilter(this);
}

VarDebuggerWindow::~VarDebuggerWindow()
{
    delete m_ui;
}

void VarDebuggerWindow::finish(const Column *columns, int count, const QString &statistics)
{
    m_proxy->setSourceModel(m_model);
    m_proxy->setRecursiveFilteringEnabled(true);
    m_proxy->setSortCaseSensitivity(Qt::CaseInsensitive);
    m_proxy->setFilterKeyColumn(-1);
    m_ui->treeView->setModel(m_proxy);
    m_ui->treeView->expandAll();

    // Makes one column beyond count, with an empty header one pixel wide: with count 5, columns 0
    // to 4 take the given headers and widths and column 5 is blank.
    for (int c = 0; c <= count; ++c) {
        auto *header = new QStandardItem(c < count ? QLatin1String(columns[c].header) : QString());
        header->setTextAlignment(Qt::AlignCenter);
        m_model->setHorizontalHeaderItem(c, header);
        m_ui->treeView->setColumnWidth(c, c < count ? columns[c].width : 1);
    }

    m_statusBar = new QStatusBar(this);
    m_ui->statusBarLayout->addWidget(m_statusBar);
    auto *label = new QLabel(statistics, m_statusBar);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setMinimumWidth(64);
    m_statusBar->addWidget(label);
    m_timer->start();
}

void VarDebuggerWindow::on_edSearch_textChanged(const QString &arg1)
{
    m_proxy->setFilterFixedString(arg1);
    // The filter hides and shows rows, so the tree is expanded again to show every match.
    m_ui->treeView->expandAll();
}

void VarDebuggerWindow::copyCurrentCell()
{
    const QModelIndex index = m_ui->treeView->currentIndex();
    // An invalid current index has no model, and the clipboard then gets an empty text.
    const QVariant value = index.model() ? index.model()->data(index, Qt::DisplayRole) : QVariant();
    QGuiApplication::clipboard()->setText(value.toString(), QClipboard::Clipboard);
}

void VarDebuggerWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy))
        copyCurrentCell();
    // Every key is accepted without being passed to QDialog, which keeps Escape and Enter from
    // closing or accepting the dialog.
    event->accept();
}

bool VarDebuggerWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The copy key is taken here on the tree, so the view never handles it itself and
    // copyCurrentCell runs instead.
    if (watched == m_ui->treeView && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->matches(QKeySequence::Copy)) {
        copyCurrentCell();
        event->accept();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
