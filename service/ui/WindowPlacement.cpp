#include "service/ui/WindowPlacement.h"

namespace {

// Caption, sizing frame, minimised, maximised and system menu cleared.
constexpr quint32 borderlessMask = 0xDE33FFFF;

} // namespace

void WindowPlacement::apply(bool forget)
{
    if (forget)
        window = 0;
    if (!enabled || (name_class.isEmpty() && name_window.isEmpty()))
        return;
    WindowSystem *system = WindowSystem::instance();
    if (!window) {
        window = system->find(name_class, name_window);
        borderDone = frontDone = clickDone = moveAsked = false;
    }
    if (!window)
        return;
    if (!system->exists(window)) {
        window = 0;
        return;
    }

    const QRect wanted(pos_left, pos_top, pos_width, pos_heigth);
    const bool moved = positioned() && place(system, wanted);
    if (remove_border && !borderDone) {
        borderDone = true;
        system->setStyle(window, system->style(window) & borderlessMask);
    }
    if (bring_window_to_front && !frontDone) {
        frontDone = true;
        if (system->activeWindow() != window)
            system->bringToTop(window);
    }
    // A window manager places the window when it gets to the request: the
    // click waits for the window to be there, or to have refused the move,
    // and to be shown (a window found while its program still makes it is
    // not yet where a click lands).
    QRect outer;
    if (force_mouse_click && !clickDone && system->isShown(window)
        && (!moved || (system->outerRect(window, &outer) && outer == wanted)))
        click(system);
    if (force_window_close)
        system->postClose(window);
    if (force_window_minimize)
        system->postMinimize(window);
    if (force_window_maximize)
        system->postRestore(window);
}

bool WindowPlacement::place(WindowSystem *system, const QRect &wanted)
{
    QRect outer;
    if (!system->outerRect(window, &outer))
        return false;
    if (outer == wanted) {
        moveAsked = false;
        return false;
    }
    if (moveAsked && outer == askedFrom && wanted == askedFor)
        return false;
    system->move(window, wanted);
    moveAsked = true;
    askedFrom = outer;
    askedFor = wanted;
    return true;
}

void WindowPlacement::click(WindowSystem *system)
{
    clickDone = true;
    const QPoint before = system->cursor();
    system->setCursor(QPoint(pos_left + pos_width / 2, pos_top + pos_heigth / 2));
    system->leftClick();
    system->setCursor(before);
}

QJsonObject WindowPlacement::toJson() const
{
    return QJsonObject{
        {QStringLiteral("enabled"), enabled},
        {QStringLiteral("name"), name},
        {QStringLiteral("name_class"), name_class},
        {QStringLiteral("name_window"), name_window},
        {QStringLiteral("pos_left"), pos_left},
        {QStringLiteral("pos_top"), pos_top},
        {QStringLiteral("pos_width"), pos_width},
        {QStringLiteral("pos_heigth"), pos_heigth},
        {QStringLiteral("remove_border"), remove_border},
        {QStringLiteral("bring_window_to_front"), bring_window_to_front},
        {QStringLiteral("force_mouse_click"), force_mouse_click},
        {QStringLiteral("force_window_close"), force_window_close},
        {QStringLiteral("force_window_minimize"), force_window_minimize},
        {QStringLiteral("force_window_maximize"), force_window_maximize},
    };
}

WindowPlacement WindowPlacement::fromJson(const QJsonObject &o)
{
    WindowPlacement rule;
    rule.enabled = o.value(QStringLiteral("enabled")).toBool(false);
    rule.name = o.value(QStringLiteral("name")).toString();
    rule.name_class = o.value(QStringLiteral("name_class")).toString();
    rule.name_window = o.value(QStringLiteral("name_window")).toString();
    rule.pos_left = o.value(QStringLiteral("pos_left")).toInt(0);
    rule.pos_top = o.value(QStringLiteral("pos_top")).toInt(0);
    rule.pos_width = o.value(QStringLiteral("pos_width")).toInt(0);
    rule.pos_heigth = o.value(QStringLiteral("pos_heigth")).toInt(0);
    rule.remove_border = o.value(QStringLiteral("remove_border")).toBool(false);
    rule.bring_window_to_front = o.value(QStringLiteral("bring_window_to_front")).toBool(false);
    rule.force_mouse_click = o.value(QStringLiteral("force_mouse_click")).toBool(false);
    rule.force_window_close = o.value(QStringLiteral("force_window_close")).toBool(false);
    rule.force_window_minimize = o.value(QStringLiteral("force_window_minimize")).toBool(false);
    rule.force_window_maximize = o.value(QStringLiteral("force_window_maximize")).toBool(false);
    return rule;
}
