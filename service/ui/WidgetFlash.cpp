#include "service/ui/WidgetFlash.h"

#include <QGraphicsColorizeEffect>
#include <QPropertyAnimation>
#include <QWidget>

void flashWidget(QWidget *widget, FlashRepeat repeat)
{
    if (!widget || (repeat == FlashRepeat::LeaveRunning && widget->graphicsEffect()))
        return;
    auto *effect = new QGraphicsColorizeEffect(widget);
    effect->setColor(Qt::red);
    effect->setStrength(1.0);
    // A running flash's effect is deleted here, with its animation.
    widget->setGraphicsEffect(effect);
    auto *fade = new QPropertyAnimation(effect, "strength", effect);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    fade->setDuration(800);
    fade->setEasingCurve(QEasingCurve::InBack);
    // Removing the effect deletes it with its animation: not inside the
    // animation's own signal.
    QObject::connect(fade, &QPropertyAnimation::finished, widget, [widget] { widget->setGraphicsEffect(nullptr); },
                     Qt::QueuedConnection);
    fade->start();
}
