#pragma once

#include <QString>
#include <QStringList>
#include <QTcpSocket>

// A control connection to the simulator stand-in (what simctl, tests and
// benchmarks use). One command at a time; each waits for its answer.
class SimControlClient
{
public:
    // Finds the stand-in (see SimEndpoint) and connects; false with error().
    bool connectToStandin(int timeoutMs = 2000);
    bool connectTo(const QString &host, quint16 port, int timeoutMs = 2000);

    // Sends one command; returns false with the stand-in's or the link's error in error().
    bool command(const QStringList &words, QString *output = nullptr, int timeoutMs = 5000);
    QString error() const { return m_error; }

private:
    QTcpSocket m_socket;
    QString m_error;
};
