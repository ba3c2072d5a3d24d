#pragma once

#include "service/devices/DevBoardHandle.h"

#include <QHash>
#include <QPointer>

#include <iterator>

// One window per board, opened from the board's tree row: the row's action
// opens it on the page of that number, or raises the open one and switches its
// page. GUI thread only. A window class gives bind(handle), attach(),
// setCurrentTab(page) and boardHandle(), and deletes itself when closed. A
// board that went away opens nothing. A model names its window in its driver,
// which the row's action reaches on the board's thread:
//
//     DevDriver::WindowOpener Driver::windowOpener() const { return &DevConfig::open; }
//     void DevConfig::open(DevBoardHandle *handle, quint8 page) { openBoardWindow<DevConfig>(handle, page); }
template <typename Window>
void openBoardWindow(DevBoardHandle *handle, quint8 page)
{
    static QHash<DevBoardHandle *, QPointer<Window>> windows;
    if (!handle || !handle->isOpen())
        return;
    for (auto it = windows.begin(); it != windows.end();)
        it = it.value() ? std::next(it) : windows.erase(it);
    QPointer<Window> &window = windows[handle];
    // A window that was closed but is not deleted yet, or one of a board that
    // went away, is not raised again.
    if (window && window->isVisible() && window->boardHandle() == handle) {
        window->setCurrentTab(page);
        window->raise();
        window->activateWindow();
        return;
    }
    window = new Window();
    window->bind(handle);
    window->attach();
    window->setCurrentTab(page);
    window->show();
}
