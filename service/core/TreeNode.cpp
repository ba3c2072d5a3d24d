/*
 * Carries the column values of one component-tree row from whatever thread changes them to the
 * main window. The window is a process-wide pointer kept under a mutex. Each row reads it once at
 * construction, connects its three tree signals to the window's slots, announces itself with
 * signalTreeAppend and withdraws with signalTreeRemove when destroyed. Each setter compares the
 * new value with the kept one under the row's own mutex and emits signalTreeUpdate only for a
 * change or when forced, sending numbers and durations as text.
 */
#include "service/core/TreeNode.h"

#include <QMutexLocker>

namespace {

QMutex windowMutex;
// The QPointer turns null once the window is destroyed, so rows made after that connect to
// nothing.
QPointer<QObject> currentWindow;

const char *const stateTexts[] = {"", "Wait", "On", "Busy", "Off", "Not"};

} // namespace

void TreeNode::setWindow(QObject *window)
{
    QMutexLocker lock(&windowMutex);
    currentWindow = window;
}

QObject *TreeNode::window()
{
    QMutexLocker lock(&windowMutex);
    return currentWindow.data();
}

QString TreeNode::stateText(int state)
{
    // State values index the table directly, so 0 gives empty text; a value outside 0..5, such as
    // 6 or -1, also gives an empty string.
    return state >= 0 && state < int(std::size(stateTexts)) ? QString::fromLatin1(stateTexts[state]) : QString();
}

QString TreeNode::activeText(quint64 msecs)
{
    // Whole seconds; for example 93784000 ms gives total 93784, days 1, hours 26 - 24 = 2, minutes
    // 1563 - 1560 = 3, seconds 4, shown as " 1, 02:03:04".
    const int total = int(msecs / 1000);
    const int days = total / 86400;
    const int hours = total / 3600 - days * 24;
    const int minutes = total / 60 - (total / 3600) * 60;
    const int seconds = total % 60;
    return QString::asprintf("%2d, %02d:%02d:%02d", days, hours, minutes, seconds);
}

TreeNode::TreeNode(TreeNode *base, QObject *parent)
    : QObject(parent), m_base(base)
{
    // Registered so a TreeColumn can travel through a queued connection to the window's thread.
    qRegisterMetaType<TreeColumn>("TreeColumn");
    // Read only here: a row made before setWindow() has no window, and its signals reach nothing
    // even after a window is set.
    m_window = window();
    if (m_window) {
        connect(this, SIGNAL(signalTreeAppend(TreeNode *, TreeNode *, QString, QString)), m_window,
                SLOT(slotTreeAppend(TreeNode *, TreeNode *, QString, QString)));
        connect(this, SIGNAL(signalTreeRemove(TreeNode *)), m_window, SLOT(slotTreeRemove(TreeNode *)));
        connect(this, SIGNAL(signalTreeUpdate(TreeNode *, TreeColumn, QString, QColor, QColor)), m_window,
                SLOT(slotTreeUpdate(TreeNode *, TreeColumn, QString, QColor, QColor)));
    }
    // Emitted after the connections exist so the window can see the new row; the row shows the
    // placeholder text until setItem() gives it real text.
    emit signalTreeAppend(m_base, this, QString(), QStringLiteral("-- NONE --"));
}

TreeNode::~TreeNode()
{
    // Sent while the connection still exists, and only then cut, so nothing more from this row
    // reaches the window.
    emit signalTreeRemove(this);
    if (m_window)
        disconnect(this, nullptr, m_window, nullptr);
}

template <typename T> bool TreeNode::change(T &member, const T &value, bool force)
{
    // The lock covers only the compare and the assign; the setter emits after change() returns, so
    // the lock is no longer held.
    QMutexLocker lock(&m_mutex);
    if (!force && member == value)
        return false;
    member = value;
    return true;
}

void TreeNode::setItem(const QString &text, bool force, const QColor &fg, const QColor &bg)
{
    if (change(m_item, text, force))
        emit signalTreeUpdate(this, TreeColumnItem, text, fg, bg);
}

void TreeNode::setTag(const QString &text, bool force, const QColor &fg, const QColor &bg)
{
    if (change(m_tag, text, force))
        emit signalTreeUpdate(this, TreeColumnTag, text, fg, bg);
}

void TreeNode::setAddress(const QString &text, bool force, const QColor &fg, const QColor &bg)
{
    if (change(m_address, text, force))
        emit signalTreeUpdate(this, TreeColumnAddress, text, fg, bg);
}

void TreeNode::setIcon(const QString &path, bool force, const QColor &fg, const QColor &bg)
{
    if (change(m_icon, path, force))
        emit signalTreeUpdate(this, TreeColumnIcon, path, fg, bg);
}

void TreeNode::setRxTx(int value, bool force, const QColor &fg, const QColor &bg)
{
    if (change(m_rxTx, value, force))
        emit signalTreeUpdate(this, TreeColumnRxTx, QString::number(value), fg, bg);
}

void TreeNode::setFail(int value, bool force, const QColor &fg, const QColor &bg)
{
    if (change(m_fail, value, force))
        emit signalTreeUpdate(this, TreeColumnFail, QString::number(value), fg, bg);
}

void TreeNode::setIO(int value, bool force, const QColor &fg, const QColor &bg)
{
    if (change(m_io, value, force))
        emit signalTreeUpdate(this, TreeColumnIO, QString::number(value), fg, bg);
}

// Compared in milliseconds, so 1500 followed by 1600 emits twice, though both give the same text "
// 0, 00:00:01".
void TreeNode::setActive(quint64 msecs, bool force, const QColor &fg, const QColor &bg)
{
    if (change(m_active, msecs, force))
        emit signalTreeUpdate(this, TreeColumnActive, activeText(msecs), fg, bg);
}

void TreeNode::setState(int state, bool force, const QColor &fg, const QColor &bg)
{
    if (change(m_state, state, force))
        emit signalTreeUpdate(this, TreeColumnState, stateText(state), fg, bg);
}

// Each action reaches listeners as its Action code on signalAction.
void TreeNode::actionConfig() { emit signalAction(ActionConfig); }
void TreeNode::actionEdit() { emit signalAction(ActionEdit); }
void TreeNode::actionInfo() { emit signalAction(ActionInfo); }
