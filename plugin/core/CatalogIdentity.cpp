#include "plugin/core/CatalogIdentity.h"

#include <QDateTime>

int localClockField(int field)
{
    const QDateTime now = QDateTime::currentDateTime();
    switch (field) {
    case ClockHour: return now.time().hour();
    case ClockMinute: return now.time().minute();
    case ClockSecond: return now.time().second();
    case ClockYear: return now.date().year();
    case ClockMonth: return now.date().month();
    case ClockDay: return now.date().day();
    case ClockDayOfWeek: return now.date().dayOfWeek();
    default: return 0;
    }
}
