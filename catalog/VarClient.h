#pragma once

#include "catalog/IVarClient.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <vector>

class FrameBuffer;
class Logger;
class VarNode;
struct VarRecord;

// The process-wide registry of named variables on the client side: one record
// and one handle per distinct prefixed name, kept for the life of the process.
// The link thread (NetTcpVarClient) builds its requests from the records and
// parses the replies back into them; it is the only caller of those operations.
class VarClient : public IVarClient
{
public:
    static VarClient *instance();

    // A registry of its own; the program uses instance(), which is never destroyed.
    VarClient();
    // Frees the records and handles: none may be used after.
    ~VarClient() override;
    VarClient(const VarClient &) = delete;
    VarClient &operator=(const VarClient &) = delete;

    VarNode *getVarNode(const char *name, bool subscribe) override;
    VarNode *getVarNode(const QString &name, bool subscribe = false);
    bool isConnected() override;
    void setConnected(bool connected) override;

    bool exportToText(const QString &fileName);

    // Request builders: true when the frame holds at least one item. Items that
    // would make the request or its reply cross 65,535 bytes wait for the next
    // request; the next frame goes on from where this one stopped.
    bool buildFindRequest(FrameBuffer &request);
    bool buildWriteRequest(FrameBuffer &request);
    bool buildReadRequest(FrameBuffer &request);
    bool buildHelloRequest(FrameBuffer &request);

    // Reply parsers: true when the reply is the expected one and holds every
    // item the request asked for, inside the frame received.
    bool parseFindResponse(FrameBuffer &reply);
    bool parseReadResponse(FrameBuffer &reply);
    bool parseWriteResponse(FrameBuffer &reply);
    bool parseHelloResponse(FrameBuffer &reply);
    bool isNotReadyResponse(FrameBuffer &reply);

    // The last write request was not served (answered "not ready"): its values
    // wait again, behind any newer value of the same variable.
    void writeNotTaken();
    // The last write request went out whole but its reply never came: the
    // server applies a request before it answers, so its steps count as
    // delivered (sent again they would count twice); its values wait again.
    void writeUnanswered();
    // After a link failure: every record back to unregistered; unsent writes kept.
    void resetVars();

    // The records in creation order, for walking without a lock.
    VarRecord *firstRecord() const { return m_head.load(std::memory_order_acquire); }
    int recordCount() const { return m_count.load(std::memory_order_acquire); }

private:
    enum Opcode : quint8 { Hello = 1, HelloReply = 2, Find = 5, FindReply = 6, Read = 7, ReadReply = 8,
                           Write = 9, WriteReply = 10, NotReady = 0xFD };

    bool readOpcode(FrameBuffer &reply, quint8 expected);
    bool finishRequest(FrameBuffer &request);
    void restoreInFlightLocked(VarRecord &record);
    void applyFindResult(VarRecord &record, quint16 id, int type, quint16 size, int access, QStringList &notes);
    void logNotes(const QStringList &notes);

    // Visits every record once, starting at `start` and wrapping to the head;
    // stops early when `visit` returns false and returns the record it stopped at.
    template <typename Visit> VarRecord *walkFrom(VarRecord *start, Visit visit);

    std::atomic<VarRecord *> m_head{nullptr};
    VarRecord *m_tail = nullptr;           // list lock
    std::atomic<int> m_count{0};
    Logger *m_logger;
    quint8 m_opcode = 0;
    const quint16 m_trailer = 0;
    std::atomic<bool> m_connected{false};

    // What the last request of each kind carried, in frame order (link thread).
    std::vector<VarRecord *> m_findSent;
    std::vector<VarRecord *> m_writeSent;
    std::vector<VarRecord *> m_readSent;
    VarRecord *m_writeResume = nullptr;
    VarRecord *m_readResume = nullptr;
};

// The registry for modules loaded at run time, exported under this plain name.
extern "C" __attribute__((visibility("default"))) IVarClient *instanceVarClient();
