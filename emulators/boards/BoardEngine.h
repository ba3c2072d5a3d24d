#pragma once

#include "emulators/boards/BoardModel.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QWaitCondition>

#include <memory>

// One request as the board received it.
struct BoardRequest
{
    quint32 seq = 0;
    qint64 atMs = 0;            // since the engine was made
    QByteArray header;          // the 6 bytes as received
    QByteArray payload;         // write payload (empty for reads)
    quint8 command = 0;         // byte 0, or the inner command of a routed request
    bool write = false;
    bool accepted = false;
    QString fault;              // name of the fault applied, if any

    QString toText() const;
};

// What a front end does with one request.
struct BoardReply
{
    enum Action { Send, Silent, Drop, OtherPort, Held };
    QByteArray bytes;
    Action action = Send;
    int delayMs = 0;
    int copies = 1;             // a board that sends its reply more than once
    QByteArray behind;          // a reply held from an earlier request, sent after this one
    int behindMs = 0;           // between its pieces on a stream
};

// A fault applies to the requests it matches: `after` matching requests pass first,
// then `count` of them (0: every later one) get the fault. Of several faults the
// first one in the list that matches takes the request.
struct BoardFault
{
    enum Kind {
        Refuse, WrongLength, Trailing, Silent, Late, Drop, BadPackEcho,
        WrongPresence, WrongIdentity, OtherPort, BadAck, WrongAddress, Twice,
        Pieces      // the reply is held and goes out after the next one, in pieces `value` ms apart
    };
    Kind kind = Refuse;
    int command = -1;           // -1: any (kinds tied to one command default to it)
    int after = 0;
    int count = 1;
    int value = 0;              // length byte, extra bytes, delay, presence byte, reply address
    QByteArray data;            // PackInfo for WrongIdentity
    bool steps = false;         // only reads whose reply carries knob or encoder steps
    int seen = 0;
    int applied = 0;

    static bool parse(const QStringList &args, BoardFault *fault, QString *error);
    static QString kindName(Kind kind);
    QString toText() const;
};

// The emulated board: answers the generic commands for any model id and version,
// serves the settings blocks in the model's layout, records every request and
// injects faults. Thread-safe: front ends, tests and the control channel may each
// call it from their own thread.
class BoardEngine : public QObject
{
    Q_OBJECT
public:
    enum Block { BlockLocal, BlockRemote, BlockInfo, BlockTag, BlockCount };

    // Command numbers and sizes of the settings blocks of one model; 0 = none.
    struct SettingsLayout
    {
        quint8 localRead, localWrite;
        int remoteSize; quint8 remoteRead, remoteWrite;
        int infoSize; quint8 infoRead;
        int tagSize; quint8 tagRead, tagWrite;
    };
    static SettingsLayout layoutFor(quint16 model);

    explicit BoardEngine(quint16 model, quint8 major, quint8 minor, QObject *parent = nullptr);
    ~BoardEngine() override;

    void setModel(std::unique_ptr<BoardModel> model);
    BoardModel *model() const { return m_model.get(); }

    // Identity.
    void setIdentity(quint16 protocol, quint16 model, quint8 major, quint8 minor);
    QByteArray packInfo() const;
    quint16 modelId() const;
    QString describe() const;

    // Settings blocks.
    QByteArray block(Block which) const;
    bool setBlock(Block which, const QByteArray &bytes);
    void setSerial(const QString &serial);
    // Raw bytes into the serial field; without terminate, the field is filled to
    // the block's end with no NUL.
    void setSerialRaw(const QByteArray &bytes, bool terminate);
    void setMaliciousSerial();
    void setTag(const QString &tag);
    QString serial() const;
    QString tag() const;

    // The RS-485 bus behind this board: routed requests (commands 3 and 4) go to
    // the slave at the header's address as a direct request, and its reply comes
    // back under the routed header. An address without a slave, or a slave that
    // does not answer within the bus time-out, is refused once that time-out has
    // passed, as a master board does. The slaves outlive their attachment.
    void attachSlave(quint8 address, BoardEngine *slave);
    void detachSlave(quint8 address);
    BoardEngine *slave(quint8 address) const;
    QList<quint8> slaveAddresses() const;
    void setBusTimeout(int msecs);

    // Generic read data and write commands beyond the model's (e.g. a model not built yet).
    void setReadData(quint8 command, const QByteArray &payload);
    void declareWrite(quint8 command);

    // Faults.
    void addFault(const BoardFault &fault);
    void clearFaults();
    QList<BoardFault> faults() const;

    // Framing help for stream transports: does a payload follow this header?
    bool isWriteRequest(const QByteArray &header) const;
    // Serial lines: the byte a board sends after the header of a write, before the
    // payload comes: 0x06, or with an "ack" fault its value (-1: nothing). A faulty
    // acknowledgement is recorded as a refused request whose payload never comes.
    int serialAck(const QByteArray &header);
    // One exchange; header is 6 bytes, payload the bytes after it.
    BoardReply handle(const QByteArray &header, const QByteArray &payload);

    // Record.
    QList<BoardRequest> requests(quint32 fromSeq = 0) const;
    quint32 requestCount() const;   // the next seq
    void clearRecord();
    // The oldest requests are forgotten beyond this many (sequence numbers go on).
    void setRecordLimit(int requests);
    bool waitForRequests(quint32 count, int timeoutMs) const;
    // Waits for a request of this command with seq >= fromSeq; returns its seq or -1.
    qint64 waitForCommand(quint8 command, quint32 fromSeq, int timeoutMs) const;
    QByteArray lastWrite(quint8 command) const;

signals:
    void requestRecorded(quint32 seq);

private:
    bool isWriteRequestLocked(const QByteArray &header) const;
    BoardReply answer(const QByteArray &header, const QByteArray &payload, bool write, bool *accepted);
    // A held reply rides behind the next one that goes out.
    void takeHeld(BoardReply *reply);
    BoardReply route(const QByteArray &header, const QByteArray &payload, bool *accepted);
    bool answerGeneric(quint8 command, int length, const QByteArray &payload, bool write, QByteArray *out, bool *handled);
    // ackStage: only the acknowledgement faults of a serial write; else all others.
    BoardFault *matchFault(quint8 byte0, quint8 inner, bool ackStage = false);
    void recordLocked(const BoardRequest &req);
    static QByteArray replyHeader(const QByteArray &request, quint8 status, quint8 length);
    void initBlocks();

    mutable QMutex m_lock;
    mutable QWaitCondition m_recorded;
    std::unique_ptr<BoardModel> m_model;
    quint16 m_protocol = 1;
    quint16 m_modelId = 0;
    quint8 m_major = 0;
    quint8 m_minor = 0;
    SettingsLayout m_layout {};
    QByteArray m_blocks[BlockCount];
    QByteArray m_packTest;
    QHash<quint8, QByteArray> m_readData;
    QSet<quint8> m_writes;
    QHash<quint8, QByteArray> m_lastWrite;
    QList<BoardFault> m_faults;
    QMap<quint8, BoardEngine *> m_slaves;
    int m_busTimeout = 5;
    BoardReply m_held;          // a Pieces reply waiting for the next one
    QList<BoardRequest> m_record;
    int m_recordLimit = 20000;
    quint32 m_firstSeq = 0;
    quint32 m_nextSeq = 0;
    QElapsedTimer m_clock;
};
