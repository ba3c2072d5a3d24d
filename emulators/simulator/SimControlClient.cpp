#include "emulators/simulator/SimControlClient.h"

#include "platform/SimEndpoint.h"
#include "emulators/simulator/SimWire.h"

#include <QtEndian>

bool SimControlClient::connectToStandin(int timeoutMs)
{
    QString host;
    quint16 port = 0;
    if (!SimEndpoint::find(host, port, m_error))
        return false;
    return connectTo(host, port, timeoutMs);
}

bool SimControlClient::connectTo(const QString &host, quint16 port, int timeoutMs)
{
    m_socket.connectToHost(host, port);
    if (!m_socket.waitForConnected(timeoutMs)) {
        m_error = QStringLiteral("no simulator stand-in answers at %1:%2 (%3)").arg(host).arg(port).arg(m_socket.errorString());
        return false;
    }
    // The little-endian magic word goes out before any frame, so command is only meaningful after
    // this returned true.
    char magic[4];
    qToLittleEndian<quint32>(SimWire::kMagicControl, magic);
    m_socket.write(magic, 4);
    return true;
}

bool SimControlClient::command(const QStringList &words, QString *output, int timeoutMs)
{
    const QByteArray payload = words.join(QLatin1Char('\t')).toUtf8();
    QByteArray frame(4, '\0');
    qToLittleEndian<quint32>(quint32(payload.size()), frame.data());
    m_socket.write(frame + payload);
    QByteArray in;
    // Waits until the 4-byte length word and that many payload bytes are in; a length over
    // kMaxFrame stops the wait early and is rejected below.
    while (in.size() < 4 || quint32(in.size()) < 4 + qFromLittleEndian<quint32>(in.constData())) {
        if (in.size() >= 4 && qFromLittleEndian<quint32>(in.constData()) > SimWire::kMaxFrame)
            break;
        if (!m_socket.waitForReadyRead(timeoutMs)) {
            m_error = QStringLiteral("the simulator stand-in did not answer (%1)").arg(m_socket.errorString());
            return false;
        }
        in += m_socket.readAll();
    }
    const quint32 length = qFromLittleEndian<quint32>(in.constData());
    if (length == 0 || length > SimWire::kMaxFrame) {
        m_error = QStringLiteral("malformed answer from the simulator stand-in");
        return false;
    }
    // The first payload byte is a status, 1 for success; the rest is UTF-8 text, handed out on
    // success or kept as the error otherwise.
    const QString text = QString::fromUtf8(in.mid(5, int(length) - 1));
    if (in.at(4) != '\1') {
        m_error = text;
        return false;
    }
    if (output)
        *output = text;
    return true;
}
