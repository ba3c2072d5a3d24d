#pragma once

// The gallery: every window of the service, and every tab of it, rendered
// offscreen to a PNG named after the window's class. A window joins with one
// file in windows/ holding
//
//     VE_GALLERY_WINDOW(DlgConfig)
//     {
//         DlgConfig dialog;
//         shots.shoot(&dialog, QStringLiteral("DlgConfig"));
//     }
//
// and one line in CMakeLists.txt naming that file and the libraries it needs.
// A window that cannot be built, or renders nothing, fails the gallery.

#include <QApplication>
#include <QString>
#include <QWidget>

#include <functional>

class DevBoardHandle;
class FrmPrincipal;
class QTabWidget;

class GalleryShots
{
public:
    explicit GalleryShots(const QString &folder) : m_folder(folder) {}

    // Shows the widget, lets it lay out and writes "<name>.png".
    bool shoot(QWidget *widget, const QString &name);
    // One picture per tab, "<name>-<tab>.png", the tab named by its page's
    // object name without a leading "tab", in lower case ("tabLog" gives
    // "log"); numbered, "<name>-<index>-<tab>.png" counting from 1.
    bool shootTabs(QWidget *window, QTabWidget *tabs, const QString &name, bool numbered = false);

    // The running service, built on first use: its main window and component
    // tree, linked to the SimConnect plug-in with the simulator stand-in, with
    // an emulated Ondrel board on TCP (serial ondrelSerial()). Null, and the
    // gallery failed, when it cannot be started.
    FrmPrincipal *mainWindow();
    static QString ondrelSerial();
    // The handle of the board whose row in the main window's tree starts with
    // `row` ("NORVA v2.00"), once the board is attached; null when none came.
    DevBoardHandle *boardHandle(const QString &row);
    // The shown top-level window of the class, or null.
    template <typename Window> static Window *shownWindow()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *window = qobject_cast<Window *>(w); window && window->isVisible())
                return window;
        return nullptr;
    }

    // Polls, running the event loop, until the condition holds.
    bool waitFor(const std::function<bool()> &condition, int timeoutMs = 20000);
    void fail(const QString &why);

    int failures() const { return m_failures; }
    int pictures() const { return m_pictures; }

private:
    QString m_folder;
    int m_failures = 0;
    int m_pictures = 0;
};

using GalleryWindow = void (*)(GalleryShots &shots);
bool registerGalleryWindow(const char *name, GalleryWindow window);

#define VE_GALLERY_WINDOW(NAME)                                                                  \
    static void galleryWindow_##NAME(GalleryShots &shots);                                       \
    [[maybe_unused]] static const bool galleryRegistered_##NAME =                                \
        registerGalleryWindow(#NAME, galleryWindow_##NAME);                                      \
    static void galleryWindow_##NAME(GalleryShots &shots)
