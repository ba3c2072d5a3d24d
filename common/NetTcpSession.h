#pragma once

#include <QString>
#include <QThread>
#include <atomic>

class NetTcpSocket;

// One accepted TCP connection served on a thread of its own. Subclasses fill in
// the hooks: in event mode sessionStart, then readyRead per data arrival until
// the event loop is asked to exit; in polling mode sessionStart, then
// sessionStep until it gives false or the stop flag is set. sessionEnd follows
// either loop (not a failed sessionStart).
class NetTcpSession : public QThread
{
    Q_OBJECT

public:
    NetTcpSession(qintptr socketDescriptor, quint32 sessionId, QObject* parent = nullptr);
    ~NetTcpSession() override;

    void stop();
    bool isStopped() const { return m_stop.load() != 0; }
    const std::atomic<quint8>* stopFlag() const { return &m_stop; }

    bool eventMode() const { return m_eventMode; }
    void setEventMode(bool on) { m_eventMode = on; }

    quint32 sessionId() const { return m_sessionId; }
    qintptr socketDescriptor() const { return m_socketDescriptor; }
    // Valid while the session runs, on its own thread only.
    NetTcpSocket* socket() const { return m_socket; }
    QString peerAddress() const { return m_peerAddress; }
    quint16 peerPort() const { return m_peerPort; }

signals:
    void signalSessionOpened(NetTcpSession* session);
    void signalSessionClosed(NetTcpSession* session);
    void signalSendBytes(qint64 count);
    void signalRecvBytes(qint64 count);

protected:
    void run() override;
    virtual bool sessionStart();
    virtual bool sessionStep();
    virtual void sessionEnd();

protected slots:
    virtual void readyRead();
    virtual void disconnected();

private:
    NetTcpSocket* m_socket = nullptr;
    quint32 m_sessionId;
    qintptr m_socketDescriptor;
    std::atomic<quint8> m_stop{0};
    bool m_eventMode = true;
    QString m_peerAddress;
    quint16 m_peerPort = 0;
};
