#pragma once

#include "service/core/MonitorProbe.h"

#include <QElapsedTimer>
#include <QString>
#include <QThread>

#include <atomic>

class Config;
class FrameBuffer;
class Logger;
class NetTcpSocket;
class VarClient;

// The thread that keeps the variable registry in step with a plug-in's variable
// server: it registers new names, sends pending writes and fetches wanted values,
// one turn every 10 ms; after any failure it disconnects, resets every record and
// starts again.
class NetTcpVarClient : public QThread
{
    Q_OBJECT

public:
    enum State { Announce = 0, Connect = 1, Exchange = 2, KeepAlive = 3, Disconnect = 4, Restart = 5 };

    NetTcpVarClient(int applicationIndex, const QString &version, QObject *parent = nullptr);
    ~NetTcpVarClient() override;

    // Set by the owner before start; taken at the next connection.
    QString host;
    quint16 port = 6801;

    // Clears the stop flag, then starts the thread. The flag is cleared here and
    // not by the thread, so a stop asked for right after a start is never lost.
    void startLink(QThread::Priority priority = QThread::InheritPriority);
    void stop();

    // Read by the owner's thread once a second.
    int state() const { return m_state.load(); }
    bool notReady() const { return m_notReady.load(); }
    quint32 totalBytes() const { return m_totalBytes.load(); }
    quint32 takeExchanges() { return m_exchanges.exchange(0); }
    quint32 readReplies() const { return m_readReplies.load(); }
    quint32 writeReplies() const { return m_writeReplies.load(); }

protected:
    void run() override;

private:
    bool process();
    // One request and its reply; false when either failed, with `sent` telling
    // whether the request went out whole.
    bool transaction(bool &sent);
    bool exchangeStep(bool (VarClient::*build)(FrameBuffer &), bool (VarClient::*parse)(FrameBuffer &),
                      std::atomic<quint32> *replies, bool isWrite, bool &sent);
    void sleepUnlessStopped(int msecs);
    void guardedTurn();

    int m_applicationIndex;
    QString m_version;
    Logger *m_logger;
    Config *m_config;
    VarClient *m_client;

    std::atomic<quint8> m_stop{0};
    std::atomic<int> m_state{Announce};
    std::atomic<bool> m_notReady{false};
    std::atomic<quint32> m_lastRequest{0};
    std::atomic<quint32> m_lastReply{0};
    std::atomic<quint32> m_totalBytes{0};
    std::atomic<quint32> m_readReplies{0};
    std::atomic<quint32> m_writeReplies{0};
    std::atomic<quint32> m_exchanges{0};
    quint32 m_turnPause = 10;

    NetTcpSocket *m_socket = nullptr;
    FrameBuffer *m_request = nullptr;
    FrameBuffer *m_reply = nullptr;
    MonitorProbe m_probe;
    QElapsedTimer m_badFrameLog;
};
