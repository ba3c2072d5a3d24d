#pragma once

#include <QHostAddress>
#include <QString>

// Reads of settings a user may have got wrong, for the component that owns the
// key. A stored value that cannot be right (no number, out of the key's range,
// no address) is never used: the owner gets the key's default, or no address,
// and the log gets one WARN line naming the owner, the key, the value and what
// is used instead. The line is written once per key and value in the process,
// however many connections read the key. The file keeps the user's value.
namespace ConfigCheck {

// A whole number from min to max.
int number(const QString &owner, const QString &key, int defaultValue, int min, int max);
// A port to listen on: 0 (any free port) to 65535.
quint16 listenPort(const QString &owner, const QString &key, quint16 defaultValue);
// A port to connect to: 1 to 65535.
quint16 hostPort(const QString &owner, const QString &key, quint16 defaultValue);
// An IPv4 or IPv6 address; a null address when the value is none, and the
// line then says `instead` (what the owner does without one).
QHostAddress address(const QString &owner, const QString &key, const QString &defaultValue, const QString &instead);

// Points Config at the program's settings file. A file there that does not
// read as an INI file is first moved aside (Config::moveAsideIfUnreadable)
// with one WARN line, so the defaults go to a new file and the user's text is kept.
// One with lines that are not read among its keys keeps its keys in use, and
// one WARN line names those lines (Config::unreadLines).
void useFile(const QString &owner, const QString &path);
// "Logger.Level" (default "info") into the logger's level; a text that names
// no level sets "info".
void loggerLevel(const QString &owner);

// Says once that `key` holds `value`, which cannot be right, and what is used instead.
void warn(const QString &owner, const QString &key, const QString &value, const QString &instead);

} // namespace ConfigCheck
