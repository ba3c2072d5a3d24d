#pragma once

#include "emulators/boards/BoardLink.h"

#include <QByteArray>
#include <QHostAddress>

class QTcpSocket;
class QTimer;

// The board as a TCP client of the service: connects, then answers each request
// on the stream. After a drop or a lost connection it connects again after
// reconnectMs (negative: never).
class TcpBoardLink : public BoardLink
{
    Q_OBJECT
public:
    TcpBoardLink(BoardEngine *engine, const QHostAddress &host, quint16 port, int reconnectMs,
                 QObject *parent = nullptr);

    QString kind() const override { return QStringLiteral("tcp"); }

public slots:
    void start() override;
    void stop() override;
    void drop() override;

private:
    void connectNow();
    void onReadyRead();
    void onGone();

    QHostAddress m_host;
    quint16 m_port;
    int m_reconnectMs;
    bool m_stopped = false;
    QTcpSocket *m_socket = nullptr;
    QTimer *m_retry = nullptr;
    QByteArray m_buffer;
};
