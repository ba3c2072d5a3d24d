#pragma once

#include "platform/WindowSystem.h"

#include <QList>
#include <QStringList>

// Made-up windows for tests. Every call that acts on a window or the mouse is
// recorded as one line ("move 2 10,20 300x200", "click 60,45", "close 2" ...);
// searches are recorded as "find CLASS|TITLE".
class RecordingWindowSystem : public WindowSystem
{
public:
    struct Win
    {
        Window id = 0;
        QString className;
        QString title;
        QRect rect;
        quint32 style = StyleCaption | StyleThickFrame | StyleSysMenu;
        bool refusesClose = false;
        QSize minimum;   // a move asking for less gets this size
        bool minimized = false;
        bool shown = true;   // false: made, not shown yet
    };

    Window open(const QString &className, const QString &title, const QRect &rect = QRect(0, 0, 200, 100));
    void destroy(Window window);
    // nullptr once destroyed.
    Win *window(Window window);
    // The lines recorded since the last take, and forget them.
    QStringList takeCalls();

    QStringList calls;
    Window active = 0;

    Window find(const QString &className, const QString &title) override;
    bool exists(Window window) override;
    bool isShown(Window window) override;
    bool outerRect(Window window, QRect *rect) override;
    void move(Window window, const QRect &outer) override;
    quint32 style(Window window) override;
    void setStyle(Window window, quint32 style) override;
    Window activeWindow() override;
    void bringToTop(Window window) override;
    QPoint cursor() override;
    void setCursor(const QPoint &position) override;
    void leftClick() override;
    void postClose(Window window) override;
    void postMinimize(Window window) override;
    void postRestore(Window window) override;

private:
    QList<Win> m_windows;
    Window m_next = 1;
    QPoint m_cursor;
};
