#pragma once

#include <QPoint>
#include <QRect>
#include <QString>

// Other programs' top-level windows, as the window-placement rules reach them:
// find a window by class and title, read and set its outer rectangle and its
// style, bring it to the front, click with the mouse, and post close, minimise
// and restore requests. Everything runs on the GUI thread.
//
// Two forms: the X11 one (the default, when a display can be reached) and a
// recording one for tests. Without a display every call finds nothing and does
// nothing.
class WindowSystem
{
public:
    using Window = quint64; // 0: none

    // Style bits of a window, as the rules read and write them.
    enum Style : quint32 {
        StyleCaption = 0x00C00000,
        StyleThickFrame = 0x00040000,
        StyleSysMenu = 0x00080000,
        StyleMinimize = 0x20000000,
        StyleMaximize = 0x01000000,
    };

    virtual ~WindowSystem() = default;

    // A top-level window whose class (when given) and title (when given) match,
    // compared without regard to case; 0 when none, or when both are empty.
    virtual Window find(const QString &className, const QString &title) = 0;
    virtual bool exists(Window window) = 0;
    // On the screen: a window its program is still making, or one minimised
    // or withdrawn, is not.
    virtual bool isShown(Window window) = 0;

    // The outer rectangle, frame included, in screen pixels.
    virtual bool outerRect(Window window, QRect *rect) = 0;
    // Asks for the outer rectangle and returns at once: a window manager may
    // place the window later, or not at all (a size below its minimum).
    virtual void move(Window window, const QRect &outer) = 0;

    virtual quint32 style(Window window) = 0;
    virtual void setStyle(Window window, quint32 style) = 0;

    virtual Window activeWindow() = 0;
    virtual void bringToTop(Window window) = 0;

    virtual QPoint cursor() = 0;
    virtual void setCursor(const QPoint &position) = 0;
    // A left-button press and release where the cursor is.
    virtual void leftClick() = 0;

    // Requests the window may refuse; they return at once.
    virtual void postClose(Window window) = 0;
    virtual void postMinimize(Window window) = 0;
    virtual void postRestore(Window window) = 0;

    // The window system in use: the one set, else the X11 one of $DISPLAY.
    static WindowSystem *instance();
    // Not owned; nullptr goes back to the X11 one.
    static void setInstance(WindowSystem *system);
};
