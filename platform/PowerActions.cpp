/*
 * Accepted requests go into one process-wide list behind one mutex, so all three calls may come
 * from any thread; recorded returns a copy made under the lock.
 */
#include "platform/PowerActions.h"

#include <QMutex>

namespace PowerActions {

namespace {
QMutex recordMutex;            // guards requests
QList<Request> requests;
}

const char *kindName(quint16 kind)
{
    static const char *const names[] = {"shutdown", "power off", "reboot"};
    // Kind 3 or above gives nullptr, which request treats as a rejected kind.
    return kind < 3 ? names[kind] : nullptr;
}

bool request(quint16 kind)
{
    if (!kindName(kind))
        return false;
    QMutexLocker locker(&recordMutex);
    requests.append({kind, QDateTime::currentDateTime()});
    return true;
}

QList<Request> recorded()
{
    QMutexLocker locker(&recordMutex);
    return requests;
}

void clearRecorded()
{
    QMutexLocker locker(&recordMutex);
    requests.clear();
}

} // namespace PowerActions
