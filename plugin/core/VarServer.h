#pragma once

#include <QMutex>
#include <QObject>
#include <QString>

#include <array>
#include <atomic>
#include <memory>

class FrameBuffer;
class ISimulatorLink;
class IVarServer;
class Logger;

// The plug-in's request handler: answers one variable-protocol request frame,
// routing every item to the provider named by its provider code. Requests are
// parsed inside the received frame only; an item that cannot be taken apart
// (a list without its end, a name without its NUL, an id never given) ends the
// request, and the items before it are answered. Used only with the request
// mutex held, so all clients are served one request at a time.
class VarServer : public QObject
{
    Q_OBJECT

public:
    enum ProviderCode : quint8 {
        ProviderEnd = 0,
        ProviderMonitoring = 2,
        ProviderUniversal = 3,
        ProviderUser = 4,
        ProviderFsuipc = 5,
        ProviderSimConnectEvent = 6,
        ProviderSimConnectVar = 7,
        ProviderXPlaneCommand = 8,
        ProviderXPlaneDataRef = 9,
    };
    enum Opcode : quint8 {
        OpUnknown = 0,
        OpHello = 1,
        OpHelloReply = 2,
        OpKeepAlive = 3,
        OpKeepAliveReply = 4,
        OpFind = 5,
        OpFindReply = 6,
        OpRead = 7,
        OpReadReply = 8,
        OpWrite = 9,
        OpWriteReply = 10,
        OpNotReady = 0xFD,
    };

    // The process-wide server, made on first use with the monitoring and user
    // providers; the program adds its other providers before it serves.
    static VarServer *instance();
    // Serialises the handling of every request of every connection.
    static QMutex &requestMutex();

    explicit VarServer(QObject *parent = nullptr);
    ~VarServer() override;

    void start();

    // The link whose state opens the server to requests other than hello; not owned.
    void setLink(const ISimulatorLink *link) { m_link = link; }
    // Takes ownership; replaces the provider of that code.
    void setProvider(quint8 code, IVarServer *provider);
    IVarServer *provider(quint8 code) const;

    void procRequestResponse(FrameBuffer *request, FrameBuffer *reply);
    void procFindRequestResponse(FrameBuffer *request, FrameBuffer *reply);

    const QString name = QStringLiteral("Velmora/Services/Server/VarServer");

private:
    void procReadRequestResponse(FrameBuffer *request, FrameBuffer *reply);
    void procWriteRequestResponse(FrameBuffer *request, FrameBuffer *reply);
    bool isReady() const;

    Logger *m_logger;
    std::atomic<const ISimulatorLink *> m_link{nullptr};
    std::array<std::unique_ptr<IVarServer>, 10> m_providers;  // by provider code 0..9
};
