#pragma once

#include <QByteArray>
#include <QString>

class QDateTime;

// The catalogue for users: "vars.html" and "vars.txt". Each export replaces the file
// atomically and returns false when it cannot be written (the old file stays).
bool exportVarsToHTML5(const QString &fileName);
bool exportVarsToText(const QString &fileName);

// The exported texts, stamped with the given time.
QByteArray varsToHTML5(const QDateTime &stamp);
QByteArray varsToText(const QDateTime &stamp);
