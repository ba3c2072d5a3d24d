#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The simulator's FSUIPC: a 64 KiB offset store that FsuipcClient reaches over
// the stand-in's endpoint (platform/FsuipcWire.h). One exchange carries out
// every queued transfer of a client at once. It knows no sockets: the server
// hands it the request payloads and sends what it answers.
class SimFsuipcStore
{
public:
    // How the next answer goes wrong, for tests of the client.
    enum class Fault { None, Short, Drop, Oversize };

    SimFsuipcStore();

    bool enabled() const { return m_enabled; }
    void linkOpened() { ++m_links; }
    void linkClosed() { --m_links; }
    // Carries out one request payload and builds the answer payload. False when
    // the request is malformed (the server then closes the link); nothing of a
    // malformed request is applied.
    bool exchange(const QByteArray &request, QByteArray &answer);
    // The fault for the next answer, cleared once taken.
    Fault takeFault();

    // "fsuipc" control words after the command itself; false with an error in `out`.
    bool control(const QStringList &words, QString &out);
    QString statusLine() const;

private:
    QByteArray m_bytes;
    bool m_enabled = true;
    Fault m_fault = Fault::None;
    int m_links = 0;
    QStringList m_log;   // one line per exchange
};
