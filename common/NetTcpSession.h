#pragma once

#include "common/NetSessionThread.h"

#include <QString>

class NetTcpSocket;

// One accepted TCP connection served on a thread of its own. Subclasses fill in
// the hooks of NetSessionThread; in event mode readyRead runs per data arrival
// until the event loop is asked to exit.
class NetTcpSession : public NetSessionThread
{
    Q_OBJECT

public:
    NetTcpSession(qintptr socketDescriptor, quint32 sessionId, QObject* parent = nullptr);
    ~NetTcpSession() override;

    qintptr socketDescriptor() const { return m_socketDescriptor; }
    // Valid while the session runs, on its own thread only.
    NetTcpSocket* socket() const { return m_socket; }
    QString peerAddress() const { return m_peerAddress; }
    QString peerAddressText() const override { return m_peerAddress; }
    quint16 peerPort() const override { return m_peerPort; }

signals:
    void signalSessionOpened(NetTcpSession* session);
    void signalSessionClosed(NetTcpSession* session);
    void signalSendBytes(qint64 count);
    void signalRecvBytes(qint64 count);

protected:
    void run() override;

protected slots:
    virtual void readyRead();
    virtual void disconnected();

private:
    NetTcpSocket* m_socket = nullptr;
    qintptr m_socketDescriptor;
    QString m_peerAddress;
    quint16 m_peerPort = 0;
};
