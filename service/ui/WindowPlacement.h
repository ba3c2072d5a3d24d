#pragma once

#include "platform/WindowSystem.h"

#include <QJsonObject>
#include <QRect>
#include <QString>

// One window-placement rule: which top-level window of another program (by its
// class and/or title) and what to do with it on every tick: keep its position
// and size, strip its frame, bring it to the front, click into it once, and
// ask it to close, minimise or restore. Members keep the names of the stored
// JSON object ("pos_heigth" spelled so).
class WindowPlacement
{
public:
    bool enabled = true;
    QString name;
    QString name_class;
    QString name_window;
    qint32 pos_left = 0;
    qint32 pos_top = 0;
    qint32 pos_width = 0;
    qint32 pos_heigth = 0;
    bool remove_border = false;
    bool bring_window_to_front = false;
    bool force_mouse_click = false;
    bool force_window_close = false;
    bool force_window_minimize = false;
    bool force_window_maximize = false;

    // The window found for the rule, and the once-per-window actions done on it.
    WindowSystem::Window window = 0;
    bool borderDone = false;
    bool frontDone = false;
    bool clickDone = false;
    // The last move asked of the window: where it was then and where it was
    // asked to go. A window still there at the next apply did not take it, and
    // is not asked again until the rule or the window changes.
    bool moveAsked = false;
    QRect askedFrom;
    QRect askedFor;

    // One step of the rule; forget drops the window found before, so that it is
    // searched for again.
    void apply(bool forget);

    // The 14 members of the stored object; a missing member reads as false, 0 or empty.
    QJsonObject toJson() const;
    static WindowPlacement fromJson(const QJsonObject &object);

private:
    bool positioned() const { return pos_left || pos_top || pos_width || pos_heigth; }
    // Asks for the wanted rectangle unless the window refused it; true when a
    // move was asked now.
    bool place(WindowSystem *system, const QRect &wanted);
    void click(WindowSystem *system);
};
