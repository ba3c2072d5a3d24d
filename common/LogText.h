#pragma once

#include <QByteArrayView>
#include <QString>

// Text from outside the program (a file's line, a setting's value, a peer's
// name) as a log line quotes it: control characters written as \xNN, and a
// text longer than `limit` characters cut there with the size it had, so that
// no file or peer can flood the log or forge a line of its own. A short
// printable text comes back as it is.
namespace LogText {

constexpr qsizetype DefaultLimit = 256;

QString quoted(QByteArrayView utf8, qsizetype limit = DefaultLimit);
QString quoted(const QString &text, qsizetype limit = DefaultLimit);
inline QString quoted(const QByteArray &utf8, qsizetype limit = DefaultLimit)
{
    return quoted(QByteArrayView(utf8), limit);
}

} // namespace LogText
