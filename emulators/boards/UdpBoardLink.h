#pragma once

#include "emulators/boards/BoardLink.h"

#include <QHostAddress>

class QTimer;
class QUdpSocket;

// The board over UDP: announces itself with one 12-byte datagram to the service's
// port, then answers every request datagram from the same socket, to the address
// and port the request came from. After a drop it comes back with a new socket
// and a new announcement after reconnectMs (negative: never).
class UdpBoardLink : public BoardLink
{
    Q_OBJECT
public:
    UdpBoardLink(BoardEngine *engine, const QHostAddress &host, quint16 port, quint16 localPort,
                 int reconnectMs, QObject *parent = nullptr);

    QString kind() const override { return QStringLiteral("udp"); }

    QByteArray announcement() const;

public slots:
    void start() override;
    void stop() override;
    void announce() override;
    void drop() override;

private:
    void open();
    void onReadyRead();

    QHostAddress m_host;
    quint16 m_port;
    quint16 m_bindPort;
    int m_reconnectMs;
    bool m_stopped = false;
    QUdpSocket *m_socket = nullptr;
    QUdpSocket *m_other = nullptr;     // the wrong sender, for the other-port fault
    QTimer *m_retry = nullptr;
};
