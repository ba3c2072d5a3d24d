#pragma once

#include "platform/WindowSystem.h"

#include <QByteArray>

#include <memory>

// Other programs' windows on an X11 display, through xcb: EWMH and ICCCM for
// what a window manager does (client list, frame extents, active window,
// close, iconify, maximised state), plain requests where no window manager
// runs, Motif hints for the frame, and XTest for the mouse. Connects on first
// use; without a display it finds nothing and does nothing.
class X11WindowSystem : public WindowSystem
{
public:
    // An empty display name means $DISPLAY.
    explicit X11WindowSystem(const QByteArray &display = QByteArray());
    ~X11WindowSystem() override;

    bool isConnected();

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
    struct Connection;
    Connection *connection();

    QByteArray m_display;
    bool m_tried = false;
    std::unique_ptr<Connection> m_connection;
};
