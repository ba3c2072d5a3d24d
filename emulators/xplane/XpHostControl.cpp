#include "emulators/xplane/XpHostControl.h"

#include <QDeadlineTimer>

bool XpHostControl::connectTo(quint16 port, int timeoutMs)
{
    m_socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (m_socket.waitForConnected(timeoutMs))
        return true;
    m_error = QStringLiteral("no X-Plane host stand-in answers on port %1 (%2)").arg(port).arg(m_socket.errorString());
    return false;
}

bool XpHostControl::command(const QString &line, QStringList *output, int timeoutMs)
{
    return commands({line}, output, timeoutMs);
}

bool XpHostControl::commands(const QStringList &lines, QStringList *output, int timeoutMs)
{
    // All lines go out in one write, and their answers are then read back in the same order.
    m_socket.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    bool ok = true;
    for (qsizetype i = 0; i < lines.size(); ++i)
        ok = readAnswer(output, timeoutMs) && ok;
    return ok;
}

bool XpHostControl::readAnswer(QStringList *output, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        qsizetype end;
        while ((end = m_buffer.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(m_buffer.left(end));
            m_buffer.remove(0, end + 1);
            if (line == QLatin1String("ok"))
                return true;
            if (line.startsWith(QLatin1String("error: "))) {
                m_error = line.mid(7);
                return false;
            }
            if (output)
                output->append(line);
        }
        // Waits at least 1 ms. On a timeout, any bytes that already arrived are still parsed if
        // they hold a complete line; only otherwise does the answer fail.
        if (!m_socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))) || deadline.hasExpired()) {
            m_buffer += m_socket.readAll();
            if (m_buffer.contains('\n'))
                continue;
            m_error = QStringLiteral("the X-Plane host stand-in did not answer (%1)").arg(m_socket.errorString());
            return false;
        }
        m_buffer += m_socket.readAll();
    }
}

QString XpHostControl::value(const QString &line, const QString &key, int timeoutMs)
{
    QStringList output;
    if (!command(line, &output, timeoutMs))
        return {};
    // For example, key "pos" matches the line "pos 1 2 3" and returns "1 2 3". The first match
    // wins. A failed command and a missing key both return an empty string.
    const QString prefix = key + QLatin1Char(' ');
    for (const QString &each : output)
        if (each.startsWith(prefix))
            return each.mid(prefix.size());
    return {};
}
