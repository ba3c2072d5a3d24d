#pragma once

#include <QString>
#include <QStringList>
#include <QTcpSocket>

// A control connection to the X-Plane host stand-in (what xpctl, tests and
// benchmarks use). One command at a time; each waits for its answer lines.
class XpHostControl
{
public:
    static constexpr quint16 DefaultPort = 6810;

    bool connectTo(quint16 port, int timeoutMs = 3000);
    // Sends one command line; the answer's lines before "ok" in output. False
    // with error() on "error: ..." or when no answer came.
    bool command(const QString &line, QStringList *output = nullptr, int timeoutMs = 10000);
    // Sends several lines in one write, so the host runs them back to back.
    bool commands(const QStringList &lines, QStringList *output = nullptr, int timeoutMs = 10000);
    // The value of a "key value" line of a command's answer ("status" lines).
    QString value(const QString &line, const QString &key, int timeoutMs = 10000);
    QString error() const { return m_error; }

private:
    bool readAnswer(QStringList *output, int timeoutMs);

    QTcpSocket m_socket;
    QByteArray m_buffer;
    QString m_error;
};
