#pragma once

#include <QDateTime>
#include <QList>

// Shutting down, powering off or restarting the machine. Nothing in this
// project ever does it: the request is only recorded in memory, and the
// caller logs it. Tests read the record.
namespace PowerActions {

enum Kind : quint16 { Shutdown = 0, PowerOff = 1, Reboot = 2 };

struct Request
{
    quint16 kind;
    QDateTime time;
};

// Records a request of kind 0, 1 or 2 and returns true; false for any other kind.
bool request(quint16 kind);
// "shutdown", "power off", "reboot", or nullptr for another kind.
const char *kindName(quint16 kind);

QList<Request> recorded();
void clearRecorded();

} // namespace PowerActions
