#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTcpSocket>

// A blocking client of the variable protocol for tests: builds request frames,
// sends them (or any raw bytes) and reads one reply frame.
class VarProtocolClient
{
public:
    struct FindItem
    {
        quint8 provider;
        QByteArray name;  // after the domain prefix, without the NUL
    };
    struct FindResult
    {
        quint8 provider = 0;
        quint16 id = 0;
        quint8 type = 0;
        quint16 size = 0;
        quint8 access = 0;
        bool operator==(const FindResult &other) const = default;
    };
    struct ValueItem
    {
        quint8 provider;
        quint16 id;
        QByteArray value;  // write items only
    };

    bool connectTo(quint16 port, const QString &host = QStringLiteral("127.0.0.1"), int timeoutMs = 3000);
    void close();
    bool isConnected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    // True once the server has closed the connection (within the time-out).
    bool waitForClosed(int timeoutMs = 3000);

    bool sendRaw(const QByteArray &bytes);
    // One whole reply frame, header included; empty on time-out or close.
    QByteArray readFrame(int timeoutMs = 3000);
    QByteArray exchange(const QByteArray &frame, int timeoutMs = 3000);

    // Frames as a client writes them: header, opcode, body, and the u16 0 end.
    static QByteArray frame(quint8 opcode, const QByteArray &body = {});
    static QByteArray helloFrame();
    static QByteArray keepAliveFrame();
    static QByteArray findFrame(const QList<FindItem> &items);
    static QByteArray readFrameRequest(const QList<ValueItem> &items);
    static QByteArray writeFrame(const QList<ValueItem> &items);

    // The reply's opcode, or -1 when no reply came.
    int hello();
    int keepAlive();
    // Find results in request order; empty unless the reply was opcode 6.
    QList<FindResult> find(const QList<FindItem> &items);
    FindResult findOne(quint8 provider, const QByteArray &name);
    // The value bytes of a read reply (between opcode and end byte); sets ok.
    QByteArray read(const QList<ValueItem> &items, bool *ok = nullptr);
    // True when the reply was the write answer.
    bool write(const QList<ValueItem> &items);

    static quint32 frameLength(const QByteArray &frame);
    static int opcodeOf(const QByteArray &frame) { return frame.size() >= 5 ? quint8(frame[4]) : -1; }

private:
    QTcpSocket m_socket;
};
