#pragma once

#include "common/NetTcpSession.h"

#include <memory>

class FrameBuffer;
class VarServer;

// One client of the variable server, served on its own thread: reads request
// frames, has each answered under the request mutex and writes the replies. A
// frame shorter than 5 bytes or longer than the buffer ends the connection.
class NetTcpConn : public NetTcpSession
{
    Q_OBJECT

public:
    static constexpr quint32 BufferSize = 65535;
    static constexpr quint32 MinFrameSize = 5;

    NetTcpConn(qintptr socketDescriptor, quint32 sessionId, QObject *parent = nullptr);
    ~NetTcpConn() override;

protected:
    bool sessionStart() override;
    void readyRead() override;

private:
    // 0 when every frame that arrived was answered, else the event loop's exit code.
    int serveArrived();
    // Answers the request frame at the front of the request buffer; false when the reply could not be sent.
    bool answer();
    void logRefusedFrame(quint32 length);

    VarServer *m_server = nullptr;
    std::unique_ptr<FrameBuffer> m_request;
    std::unique_ptr<FrameBuffer> m_reply;
};
