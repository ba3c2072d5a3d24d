#pragma once

#include <QObject>
#include <QString>
#include <atomic>

class QSocketNotifier;

// A TCP socket with blocking reads, peeks and writes for a thread without an
// event loop, made of plain non-blocking calls on the descriptor (send, poll,
// recv): no Qt wait function and no event-dispatcher wake-up on the data path.
// Results: the byte count, -1 for an error (also a closed peer or a stop
// request), -2 for a time-out. Waits run in short slices so that a stop flag,
// when one is given, ends them promptly.
// On a thread that runs an event loop, readyRead is sent when data arrives or
// the peer has closed, and disconnected once a read or peek finds it closed (or,
// when the slots take nothing, at once).
class NetTcpSocket : public QObject
{
    Q_OBJECT

public:
    explicit NetTcpSocket(QObject* parent = nullptr);
    ~NetTcpSocket() override;

    bool connectToHost(const QString& address, quint16 port);
    // Takes the descriptor over: the socket closes it.
    bool setSocketDescriptor(qintptr descriptor);

    qint64 read(char* destination, qint64 length);
    qint64 peek(char* destination, qint64 length);
    // What has arrived, at most `length` bytes, in one call that never waits:
    // 0 when nothing is there yet.
    qint64 readAvailable(char* destination, qint64 length);
    qint64 write(const char* source, qint64 length);
    void disconnectFromHost();
    // Bytes that a read would take at once.
    qint64 bytesAvailable() const;

    // Blocking waits give up (result -1) once *flag is non-zero.
    void setStopFlag(const std::atomic<quint8>* flag) { m_stopFlag = flag; }

    QString peerAddress() const { return m_peerAddress; }
    quint16 peerPort() const { return m_peerPort; }
    bool isConnected() const { return m_fd >= 0 && !m_closed; }

    int connectTimeout() const { return m_connectTimeout; }
    int readTimeout() const { return m_readTimeout; }
    int writeTimeout() const { return m_writeTimeout; }
    int disconnectTimeout() const { return m_disconnectTimeout; }
    void setConnectTimeout(int msecs) { m_connectTimeout = msecs; }
    void setReadTimeout(int msecs) { m_readTimeout = msecs; }
    void setWriteTimeout(int msecs) { m_writeTimeout = msecs; }
    void setDisconnectTimeout(int msecs) { m_disconnectTimeout = msecs; }

signals:
    void readyRead();
    void disconnected();

private:
    enum class Wait { Ready, Error, TimedOut };
    Wait waitFor(short events, int timeoutMs, short* seen = nullptr);
    bool adopt(int fd);
    void closeDescriptor();
    // The peer has closed, or the link failed: said once.
    void lost();
    void notified();
    void listenAgain();
    bool stopRequested() const { return m_stopFlag && m_stopFlag->load(std::memory_order_relaxed); }

    int m_fd = -1;
    bool m_closed = false;
    QSocketNotifier* m_notifier = nullptr;
    quint64 m_takes = 0;   // reads and peeks so far: whether readyRead's slots took data
    const std::atomic<quint8>* m_stopFlag = nullptr;
    QString m_peerAddress;
    quint16 m_peerPort = 0;
    int m_connectTimeout = 1000;
    int m_readTimeout = 500;
    int m_writeTimeout = 500;
    int m_disconnectTimeout = 500;
};
