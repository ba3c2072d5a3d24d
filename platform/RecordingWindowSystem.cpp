/*
 * Windows live in one list whose order is the search order; bringToTop moves a window to the
 * front. Ids come from a counter that starts at 1 and is never reused, 0 meaning no window. Calls
 * that change windows, the cursor or the mouse, and searches, append a line to `calls`; reads such
 * as exists, isShown, outerRect, style and cursor record nothing. open, destroy and window are how
 * tests set up and inspect windows, and are not recorded; takeCalls hands over and empties the
 * record.
 */
#include "platform/RecordingWindowSystem.h"

namespace {

QString rectText(const QRect &r)
{
    // "x,y wxh", as in "10,20 300x200".
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

QString pointText(const QPoint &p)
{
    return QStringLiteral("%1,%2").arg(p.x()).arg(p.y());
}

} // namespace

WindowSystem::Window RecordingWindowSystem::open(const QString &className, const QString &title, const QRect &rect)
{
    Win win;
    // Ids only grow, so a destroyed window's id is never found again.
    win.id = m_next++;
    win.className = className;
    win.title = title;
    win.rect = rect;
    m_windows << win;
    return win.id;
}

void RecordingWindowSystem::destroy(Window window)
{
    // Destroying the active window leaves no window active.
    m_windows.removeIf([window](const Win &w) { return w.id == window; });
    if (active == window)
        active = 0;
}

RecordingWindowSystem::Win *RecordingWindowSystem::window(Window window)
{
    for (Win &w : m_windows)
        if (w.id == window)
            return &w;
    return nullptr;
}

QStringList RecordingWindowSystem::takeCalls()
{
    QStringList taken;
    // Swapping leaves `calls` empty for the next take.
    taken.swap(calls);
    return taken;
}

WindowSystem::Window RecordingWindowSystem::find(const QString &className, const QString &title)
{
    // The search is recorded even when it can match nothing.
    calls << QStringLiteral("find %1|%2").arg(className, title);
    if (className.isEmpty() && title.isEmpty())
        return 0;
    for (const Win &w : m_windows) {
        // An empty class or title matches any; among matches the one nearest the front of the list
        // wins.
        if (!className.isEmpty() && w.className.compare(className, Qt::CaseInsensitive) != 0)
            continue;
        if (!title.isEmpty() && w.title.compare(title, Qt::CaseInsensitive) != 0)
            continue;
        return w.id;
    }
    return 0;
}

bool RecordingWindowSystem::exists(Window window)
{
    return this->window(window) != nullptr;
}

bool RecordingWindowSystem::isShown(Window window)
{
    const Win *w = this->window(window);
    // A window counts as shown only if it was shown and is not minimized.
    return w && w->shown && !w->minimized;
}

bool RecordingWindowSystem::outerRect(Window window, QRect *rect)
{
    const Win *w = this->window(window);
    if (!w)
        return false;
    *rect = w->rect;
    return true;
}

void RecordingWindowSystem::move(Window window, const QRect &outer)
{
    // The requested rectangle is recorded; the stored size grows to the minimum in each dimension:
    // minimum 300x200, asked 100x250, kept 300x250. A default minimum is invalid and leaves the
    // size as asked.
    calls << QStringLiteral("move %1 %2").arg(window).arg(rectText(outer));
    if (Win *w = this->window(window))
        w->rect = QRect(outer.topLeft(), outer.size().expandedTo(w->minimum));
}

quint32 RecordingWindowSystem::style(Window window)
{
    const Win *w = this->window(window);
    return w ? w->style : 0;
}

void RecordingWindowSystem::setStyle(Window window, quint32 style)
{
    // The style is written as 8 hex digits, e.g. 0x00c00000.
    calls << QStringLiteral("style %1 0x%2").arg(window).arg(style, 8, 16, QLatin1Char('0'));
    if (Win *w = this->window(window))
        w->style = style;
}

WindowSystem::Window RecordingWindowSystem::activeWindow()
{
    return active;
}

void RecordingWindowSystem::bringToTop(Window window)
{
    // Recorded even for an unknown id, in which case the order stays as it was.
    calls << QStringLiteral("front %1").arg(window);
    // Brought to the top of the others, it becomes the first one found.
    for (int i = 0; i < m_windows.size(); ++i)
        if (m_windows.at(i).id == window)
            m_windows.move(i, 0);
}

QPoint RecordingWindowSystem::cursor()
{
    return m_cursor;
}

void RecordingWindowSystem::setCursor(const QPoint &position)
{
    calls << QStringLiteral("cursor %1").arg(pointText(position));
    m_cursor = position;
}

void RecordingWindowSystem::leftClick()
{
    // Only recorded, at the current cursor; no window is changed.
    calls << QStringLiteral("click %1").arg(pointText(m_cursor));
}

void RecordingWindowSystem::postClose(Window window)
{
    calls << QStringLiteral("close %1").arg(window);
    // A window that refuses stays, but the close is still recorded.
    if (const Win *w = this->window(window); w && !w->refusesClose)
        destroy(window);
}

void RecordingWindowSystem::postMinimize(Window window)
{
    calls << QStringLiteral("minimize %1").arg(window);
    // A minimized window no longer counts as shown.
    if (Win *w = this->window(window))
        w->minimized = true;
}

void RecordingWindowSystem::postRestore(Window window)
{
    calls << QStringLiteral("restore %1").arg(window);
    if (Win *w = this->window(window))
        w->minimized = false;
}
