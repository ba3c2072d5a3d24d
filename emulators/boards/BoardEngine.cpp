/*
 * Acts as one board's side of the request/reply protocol and records every request it receives.
 * handle is called for each request header and payload. While holding m_lock it decides whether
 * the request is a read or a write and picks at most one matching fault. It then lets answer build
 * the normal reply from, in order, the generic commands, the settings blocks, the attached
 * BoardModel, scripted read data and declared writes. The fault may then change that reply, and
 * the request is added to a bounded record. Routed commands go to slave engines attached by
 * address, each of which uses its own lock. Control and waiting methods share the mutex and a
 * condition variable that is woken after each record.
 */
#include "emulators/boards/BoardEngine.h"

#include "emulators/boards/BoardProtocol.h"

#include <QDeadlineTimer>

using namespace BoardProtocol;

namespace {


// A command number of 0 means the model has no such command: answerGeneric and
// isWriteRequestLocked test each command for non-zero before comparing it.
struct LayoutRow
{
    quint16 model;
    BoardEngine::SettingsLayout layout;
};

// Command numbers and sizes of the settings blocks, per model.
const LayoutRow kLayouts[] = {
    {ModelTorvane, {21, 22, 8, 23, 24, 36, 25, 32, 26, 27}},
    {ModelNorva,   {21, 22, 8, 23, 24, 37, 25, 32, 26, 27}},
    {ModelQuelt,   {0, 0, 0, 0, 0, 36, 23, 32, 24, 25}},
    {ModelBrimmet, {0, 0, 0, 0, 0, 36, 23, 32, 24, 25}},
    {ModelOndrel,  {26, 25, 7, 28, 27, 58, 21, 58, 24, 23}},
    {ModelPelcor,  {21, 22, 7, 23, 24, 36, 25, 58, 26, 27}},
    {ModelDravel,  {21, 22, 7, 23, 24, 36, 25, 58, 26, 27}},
    {ModelSornet,  {21, 22, 7, 23, 24, 36, 25, 58, 26, 27}},
};

// defaultCommand -1 matches every command in matchFault; other kinds are bound to the one command
// they change.
struct FaultName
{
    BoardFault::Kind kind;
    const char *name;
    int defaultCommand;
};

const FaultName kFaultNames[] = {
    {BoardFault::Refuse, "refuse", -1},
    {BoardFault::WrongLength, "length", -1},
    {BoardFault::Trailing, "trailing", -1},
    {BoardFault::Silent, "silent", -1},
    {BoardFault::Late, "late", -1},
    {BoardFault::Drop, "drop", -1},
    {BoardFault::BadPackEcho, "badecho", CmdPackTestRead},
    {BoardFault::WrongPresence, "presence", CmdPresence},
    {BoardFault::WrongIdentity, "identity", CmdIdentity},
    {BoardFault::OtherPort, "otherport", -1},
    {BoardFault::BadAck, "ack", -1},
    {BoardFault::WrongAddress, "address", -1},
    {BoardFault::Twice, "twice", -1},
    {BoardFault::Pieces, "pieces", -1},
};

constexpr quint8 AckByte = 0x06;

// Writes four bytes starting at at, so the caller must keep at + 3 inside b.
void putAddress(QByteArray &b, int at, quint8 a, quint8 c, quint8 d, quint8 e)
{
    b[at] = char(a); b[at + 1] = char(c); b[at + 2] = char(d); b[at + 3] = char(e);
}

// Clears the whole field and then copies at most room - 1 bytes, so the field always ends with at
// least one NUL. For example, a 16-byte field and 20 bytes of text give 15 text bytes and a zero.
// The field is cut off at the end of b.
void putText(QByteArray &b, int at, int size, const QByteArray &text)
{
    const int room = qMin(size, int(b.size()) - at);
    if (room <= 0)
        return;
    for (int i = 0; i < room; ++i)
        b[at + i] = 0;
    const int n = qMin(int(text.size()), room - 1);
    for (int i = 0; i < n; ++i)
        b[at + i] = text[i];
}

// Returns the field up to its first NUL, or the whole field, cut off at the end of b, when it has
// no NUL.
QByteArray fieldText(const QByteArray &b, int at, int size)
{
    if (at >= b.size())
        return {};
    const QByteArray field = b.mid(at, size);
    const int nul = field.indexOf('\0');
    return nul < 0 ? field : field.left(nul);
}

} // namespace

QString BoardRequest::toText() const
{
    QString text = QStringLiteral("#%1 t=%2 cmd=%3").arg(seq).arg(atMs).arg(command);
    // Routed requests also show the slave address from their header. A short header shows length
    // 0.
    if (header.size() == HeaderSize && (quint8(header[0]) == CmdRoutedRead || quint8(header[0]) == CmdRoutedWrite))
        text += QStringLiteral(" routed=%1").arg(quint8(header[HdrAddress]));
    text += QStringLiteral(" %1 len=%2 %3").arg(write ? QStringLiteral("W") : QStringLiteral("R"))
                .arg(header.size() == HeaderSize ? quint8(header[HdrLength]) : 0)
                .arg(accepted ? QStringLiteral("ok") : QStringLiteral("refused"));
    if (!fault.isEmpty())
        text += QStringLiteral(" fault=") + fault;
    if (!payload.isEmpty())
        text += QStringLiteral(" data=") + QString::fromLatin1(payload.toHex());
    return text;
}

// First sets the defaults for the fault kind, then reads key=value options. An unknown key, a word
// with no '=', an empty or bad value, and a negative after or count all fail with the word that
// caused it. "ms" is another name for value. On failure *fault is not changed.
bool BoardFault::parse(const QStringList &args, BoardFault *fault, QString *error)
{
    if (args.isEmpty()) {
        *error = QStringLiteral("fault kind missing");
        return false;
    }
    BoardFault f;
    bool known = false;
    for (const FaultName &n : kFaultNames) {
        if (args[0] == QLatin1String(n.name)) {
            f.kind = n.kind;
            f.command = n.defaultCommand;
            known = true;
        }
    }
    if (!known) {
        *error = QStringLiteral("unknown fault kind '%1'").arg(args[0]);
        return false;
    }
    if (f.kind == WrongLength)
        f.value = -1;                       // the asked length plus one
    if (f.kind == Trailing)
        f.value = 1;
    // Late waits 700 ms by default. Pieces holds a reply back for a default of 5 ms.
    if (f.kind == Late)
        f.value = 700;
    if (f.kind == Pieces)
        f.value = 5;
    if (f.kind == WrongPresence)
        f.value = 0xAA;
    if (f.kind == BadAck)
        f.value = 0x15;                     // NAK
    if (f.kind == WrongIdentity)
        f.data = QByteArray::fromHex("010005000300");
    for (int i = 1; i < args.size(); ++i) {
        const int eq = args[i].indexOf(QLatin1Char('='));
        const QString key = args[i].left(eq);
        const QString val = eq < 0 ? QString() : args[i].mid(eq + 1);
        bool ok = true;
        if (key == QLatin1String("cmd"))
            f.command = val.toInt(&ok, 0);
        else if (key == QLatin1String("after"))
            f.after = val.toInt(&ok, 0);
        else if (key == QLatin1String("count"))
            f.count = val.toInt(&ok, 0);
        else if (key == QLatin1String("value") || key == QLatin1String("ms"))
            f.value = val.toInt(&ok, 0);
        else if (key == QLatin1String("steps"))
            f.steps = val.toInt(&ok, 0) != 0;
        else if (key == QLatin1String("data")) {
            f.data = QByteArray::fromHex(val.toLatin1());
            ok = !f.data.isEmpty();
        } else
            ok = false;
        if (!ok || f.after < 0 || f.count < 0) {
            *error = QStringLiteral("bad fault option '%1'").arg(args[i]);
            return false;
        }
    }
    // Checked after the options, so data= can replace the default identity, but only with exactly
    // PackInfoSize bytes.
    if (f.kind == WrongIdentity && f.data.size() != PackInfoSize) {
        *error = QStringLiteral("identity data must be 6 bytes");
        return false;
    }
    *fault = f;
    return true;
}

QString BoardFault::kindName(Kind kind)
{
    for (const FaultName &n : kFaultNames) {
        if (n.kind == kind)
            return QString::fromLatin1(n.name);
    }
    return {};
}

QString BoardFault::toText() const
{
    QString text = kindName(kind);
    text += QStringLiteral(" cmd=%1 after=%2 count=%3 value=%4").arg(command).arg(after).arg(count).arg(value);
    if (steps)
        text += QStringLiteral(" steps=1");
    if (!data.isEmpty())
        text += QStringLiteral(" data=") + QString::fromLatin1(data.toHex());
    text += QStringLiteral(" applied=%1").arg(applied);
    return text;
}

BoardEngine::SettingsLayout BoardEngine::layoutFor(quint16 model)
{
    for (const LayoutRow &row : kLayouts) {
        if (row.model == model)
            return row.layout;
    }
    return kLayouts[0].layout;   // any other id: the common 8-byte-remote layout
}

// The clock starts first, so request times count from construction. m_layout must be set before
// initBlocks, because the block sizes come from it.
BoardEngine::BoardEngine(quint16 model, quint8 major, quint8 minor, QObject *parent)
    : QObject(parent)
{
    m_clock.start();
    m_modelId = model;
    m_major = major;
    m_minor = minor;
    m_layout = layoutFor(model);
    m_packTest = QByteArray(PackTestSize, '\0');
    initBlocks();
}

BoardEngine::~BoardEngine() = default;

void BoardEngine::initBlocks()
{
    QByteArray local(EthLocalSize, '\0');
    local[LocalEnabled] = 1;
    local[LocalDhcp] = 0;
    // The model id goes into one byte of the MAC, so boards of different models get different
    // addresses.
    const quint8 mac[6] = {0x02, 0x56, 0x4C, 0x00, quint8(m_modelId), 0x01};
    for (int i = 0; i < 6; ++i)
        local[LocalMac + i] = char(mac[i]);
    putAddress(local, LocalIp, 192, 168, 1, 50);
    putAddress(local, LocalMask, 255, 255, 255, 0);
    putAddress(local, LocalGateway, 192, 168, 1, 1);
    putAddress(local, LocalDns1, 192, 168, 1, 1);
    putAddress(local, LocalDns2, 8, 8, 8, 8);
    // A model with no local read command gets an empty local block. setBlock can then only set it
    // to an empty block again.
    m_blocks[BlockLocal] = m_layout.localRead ? local : QByteArray();

    QByteArray remote(m_layout.remoteSize, '\0');
    if (m_layout.remoteSize > 0) {
        remote[0] = 1;
        putAddress(remote, 1, 127, 0, 0, 1);
        // Where the port sits depends on the remote block's size: byte 6 in the 8-byte layout,
        // otherwise byte 5. The port is stored low byte first.
        const int portAt = m_layout.remoteSize == 8 ? 6 : 5;
        remote[portAt] = char(DefaultTcpPort & 0xFF);
        remote[portAt + 1] = char(DefaultTcpPort >> 8);
    }
    m_blocks[BlockRemote] = remote;

    QByteArray info(m_layout.infoSize, '\0');
    putText(info, InfoIdentifier, InfoIdentifierSize, "EMU-0000-0001");
    putText(info, InfoDate, InfoDateSize, "2024-01-15");
    m_blocks[BlockInfo] = info;
    m_blocks[BlockTag] = QByteArray(m_layout.tagSize, '\0');
    // For example, model 7 gets the serial "EMU-07". It may use the rest of the info block after
    // InfoSerial.
    putText(m_blocks[BlockInfo], InfoSerial, m_layout.infoSize - InfoSerial,
            QStringLiteral("EMU-%1").arg(m_modelId, 2, 10, QLatin1Char('0')).toLatin1());
}

// The model is given the engine's mutex, so its own locked methods and the engine's request
// handling cannot run at the same time. The model it replaces is destroyed.
void BoardEngine::setModel(std::unique_ptr<BoardModel> model)
{
    QMutexLocker lock(&m_lock);
    m_model = std::move(model);
    if (m_model)
        m_model->attachLock(&m_lock);
}

// Changes what packInfo and the identity reply report. m_layout stays the one chosen at
// construction.
void BoardEngine::setIdentity(quint16 protocol, quint16 model, quint8 major, quint8 minor)
{
    QMutexLocker lock(&m_lock);
    m_protocol = protocol;
    m_modelId = model;
    m_major = major;
    m_minor = minor;
}

// Protocol and model id are written low byte first, then the two version bytes, the same order as
// the identity reply in answerGeneric.
QByteArray BoardEngine::packInfo() const
{
    QMutexLocker lock(&m_lock);
    QByteArray b(PackInfoSize, '\0');
    b[0] = char(m_protocol & 0xFF);
    b[1] = char(m_protocol >> 8);
    b[2] = char(m_modelId & 0xFF);
    b[3] = char(m_modelId >> 8);
    b[4] = char(m_major);
    b[5] = char(m_minor);
    return b;
}

quint16 BoardEngine::modelId() const
{
    QMutexLocker lock(&m_lock);
    return m_modelId;
}

QString BoardEngine::describe() const
{
    QMutexLocker lock(&m_lock);
    const QString name = m_model ? m_model->name() : QStringLiteral("model %1").arg(m_modelId);
    return QStringLiteral("%1 v%2.%3 protocol %4 serial '%5'").arg(name).arg(m_major).arg(m_minor)
        .arg(m_protocol)
        .arg(QString::fromUtf8(fieldText(m_blocks[BlockInfo], InfoSerial, m_layout.infoSize)));
}

QByteArray BoardEngine::block(Block which) const
{
    QMutexLocker lock(&m_lock);
    return m_blocks[which];
}

// The size cannot change, so blocks always keep their layout's size.
bool BoardEngine::setBlock(Block which, const QByteArray &bytes)
{
    QMutexLocker lock(&m_lock);
    if (bytes.size() != m_blocks[which].size())
        return false;
    m_blocks[which] = bytes;
    return true;
}

void BoardEngine::setSerial(const QString &serial)
{
    QMutexLocker lock(&m_lock);
    putText(m_blocks[BlockInfo], InfoSerial, m_layout.infoSize - InfoSerial, serial.toUtf8());
}

// With terminate, the text is stored as a NUL-ended field. Without it, the bytes are repeated to
// the end of the block with no NUL. For example, "ab" into five bytes gives "ababa"; empty input
// fills with 'x'.
void BoardEngine::setSerialRaw(const QByteArray &bytes, bool terminate)
{
    QMutexLocker lock(&m_lock);
    QByteArray &info = m_blocks[BlockInfo];
    if (terminate) {
        putText(info, InfoSerial, info.size() - InfoSerial, bytes);
        return;
    }
    for (int i = InfoSerial; i < info.size(); ++i) {
        const int from = i - InfoSerial;
        info[i] = bytes.isEmpty() ? 'x' : bytes[from % bytes.size()];
    }
}

void BoardEngine::setMaliciousSerial()
{
    // Path characters, a drive colon and no NUL up to the block's end.
    setSerialRaw(QByteArrayLiteral("../..\\C:*?/"), false);
}

void BoardEngine::setTag(const QString &tag)
{
    QMutexLocker lock(&m_lock);
    putText(m_blocks[BlockTag], 0, m_blocks[BlockTag].size(), tag.toUtf8());
}

QString BoardEngine::serial() const
{
    QMutexLocker lock(&m_lock);
    return QString::fromUtf8(fieldText(m_blocks[BlockInfo], InfoSerial, m_layout.infoSize));
}

QString BoardEngine::tag() const
{
    QMutexLocker lock(&m_lock);
    return QString::fromUtf8(fieldText(m_blocks[BlockTag], 0, m_blocks[BlockTag].size()));
}

void BoardEngine::setReadData(quint8 command, const QByteArray &payload)
{
    QMutexLocker lock(&m_lock);
    m_readData.insert(command, payload);
}

void BoardEngine::declareWrite(quint8 command)
{
    QMutexLocker lock(&m_lock);
    m_writes.insert(command);
}

void BoardEngine::addFault(const BoardFault &fault)
{
    QMutexLocker lock(&m_lock);
    m_faults.append(fault);
}

void BoardEngine::clearFaults()
{
    QMutexLocker lock(&m_lock);
    m_faults.clear();
}

QList<BoardFault> BoardEngine::faults() const
{
    QMutexLocker lock(&m_lock);
    return m_faults;
}

bool BoardEngine::isWriteRequest(const QByteArray &header) const
{
    QMutexLocker lock(&m_lock);
    return isWriteRequestLocked(header);
}

// A short header counts as a read. Fixed protocol commands are checked first, then the layout's
// write commands, then the model's stated direction, and last the commands declared with
// declareWrite.
bool BoardEngine::isWriteRequestLocked(const QByteArray &header) const
{
    if (header.size() < HeaderSize)
        return false;
    const quint8 command = quint8(header[HdrCommand]);
    if (command == CmdRoutedWrite || command == CmdPackTestWrite)
        return true;
    if (command == CmdRoutedRead || command == CmdPresence || command == CmdIdentity || command == CmdPackTestRead)
        return false;
    if (m_layout.localWrite && command == m_layout.localWrite)
        return true;
    if (m_layout.remoteWrite && command == m_layout.remoteWrite)
        return true;
    if (m_layout.tagWrite && command == m_layout.tagWrite)
        return true;
    bool write = false;
    if (m_model && m_model->commandDirection(command, &write))
        return write;
    return m_writes.contains(command);
}

// Copies the request header, padding it with zeros if it is short, and sets the status and length
// bytes.
QByteArray BoardEngine::replyHeader(const QByteArray &request, quint8 status, quint8 length)
{
    QByteArray h = request.left(HeaderSize);
    h.resize(HeaderSize);
    h[HdrStatus] = char(status);
    h[HdrLength] = char(length);
    return h;
}

// Returns the first matching fault in the order faults were added, and counts it as applied.
// ackStage keeps BadAck faults apart from all others. For a routed request, a fault can match the
// outer or the inner command. Steps faults match only direct requests whose reply the model says
// carries steps. With after=2 count=1, the first two matches are skipped, the third is applied,
// and later ones stop at the count check before seen changes.
BoardFault *BoardEngine::matchFault(quint8 byte0, quint8 inner, bool ackStage)
{
    const bool routed = byte0 == CmdRoutedRead || byte0 == CmdRoutedWrite;
    for (BoardFault &f : m_faults) {
        if ((f.kind == BoardFault::BadAck) != ackStage)
            continue;
        if (f.command >= 0 && f.command != byte0 && !(routed && f.command == inner))
            continue;
        if (f.steps && !(m_model && !routed && m_model->carriesSteps(byte0)))
            continue;
        if (f.count != 0 && f.applied >= f.count)
            continue;
        if (f.seen++ < f.after)
            continue;
        ++f.applied;
        return &f;
    }
    return nullptr;
}

// Past the limit, the oldest quarter of the record is removed, at least one entry, and m_firstSeq
// moves forward so that seq - m_firstSeq still indexes m_record. For example, a limit of 1000 at
// 1001 entries drops 250. Every waiter is woken.
void BoardEngine::recordLocked(const BoardRequest &req)
{
    m_record.append(req);
    ++m_nextSeq;
    if (m_record.size() > m_recordLimit) {
        const int drop = qMax(1, m_recordLimit / 4);
        m_record.remove(0, drop);
        m_firstSeq += drop;
    }
    m_recorded.wakeAll();
}

// Only BadAck faults apply here. A matching fault records the request as a write with no payload,
// and its value sets the acknowledgement byte, or -1 to send none. The signal is sent after the
// lock is released.
int BoardEngine::serialAck(const QByteArray &header)
{
    if (header.size() < HeaderSize)
        return -1;
    quint32 seq = 0;
    int ack = AckByte;
    {
        QMutexLocker lock(&m_lock);
        const quint8 byte0 = quint8(header[HdrCommand]);
        const quint8 inner = quint8(header[HdrInner]);
        BoardFault *fault = matchFault(byte0, inner, true);
        if (!fault)
            return AckByte;
        ack = fault->value < 0 ? -1 : (fault->value & 0xFF);
        BoardRequest req;
        req.seq = seq = m_nextSeq;
        req.atMs = m_clock.elapsed();
        req.header = header.left(HeaderSize);
        req.write = true;
        req.command = (byte0 == CmdRoutedRead || byte0 == CmdRoutedWrite) ? inner : byte0;
        req.fault = BoardFault::kindName(fault->kind);
        recordLocked(req);
    }
    emit requestRecorded(seq);
    return ack;
}

BoardReply BoardEngine::handle(const QByteArray &header, const QByteArray &payload)
{
    quint32 seq = 0;
    BoardReply reply;
    // A header that is too short is ignored: no reply and nothing recorded.
    if (header.size() < HeaderSize) {
        reply.action = BoardReply::Silent;
        return reply;
    }
    {
        QMutexLocker lock(&m_lock);
        const bool write = isWriteRequestLocked(header);
        BoardRequest req;
        req.seq = m_nextSeq;
        req.atMs = m_clock.elapsed();
        req.header = header.left(HeaderSize);
        // Only writes keep their payload in the record.
        req.payload = write ? payload : QByteArray();
        req.write = write;
        const quint8 byte0 = quint8(header[HdrCommand]);
        const quint8 inner = quint8(header[HdrInner]);
        req.command = (byte0 == CmdRoutedRead || byte0 == CmdRoutedWrite) ? inner : byte0;

        BoardFault *fault = matchFault(byte0, inner);
        bool accepted = false;
        // A request that is refused, unanswered or cut off never reaches the board's
        // logic, so it loses nothing (encoder steps stay pending, writes are not taken).
        const bool blocked = fault && (fault->kind == BoardFault::Refuse || fault->kind == BoardFault::Silent
                                       || fault->kind == BoardFault::Drop);
        if (!blocked)
            reply = answer(header, req.payload, write, &accepted);
        if (fault) {
            req.fault = BoardFault::kindName(fault->kind);
            const quint8 asked = quint8(header[HdrLength]);
            switch (fault->kind) {
            case BoardFault::Refuse:
                reply.bytes = replyHeader(header, 0, 0);
                accepted = false;
                break;
            case BoardFault::WrongLength: {
                // A read reply carries as many bytes as its length byte says; a write
                // reply is a header whose length byte is not 0.
                if (write) {
                    // A write reply gets status 1 and a non-zero length, 1 by default.
                    reply.bytes = replyHeader(header, 1, quint8(fault->value < 0 ? 1 : qBound(0, fault->value, 255)));
                    break;
                }
                // For example, a read asking for 8 bytes with value -1 answers 9 bytes. The body
                // from answer is padded with zeros, or cut off, to that length.
                const int len = fault->value < 0 ? qMin(asked + 1, 255) : qBound(0, fault->value, 255);
                QByteArray body = reply.bytes.mid(HeaderSize);
                body.resize(len, '\0');
                reply.bytes = replyHeader(header, 1, quint8(len)) + body;
                break;
            }
            case BoardFault::Trailing:
                // At least one 0xEE byte is added.
                reply.bytes.append(QByteArray(qMax(fault->value, 1), char(0xEE)));
                break;
            case BoardFault::Silent:
                reply.action = BoardReply::Silent;
                break;
            case BoardFault::Late:
                reply.delayMs = fault->value;
                break;
            case BoardFault::Twice:
                reply.copies = 2;
                break;
            case BoardFault::Pieces:
                // The reply is held back and nothing is sent now. takeHeld adds it, behindMs
                // later, to the next reply that is sent.
                m_held = reply;
                m_held.behindMs = fault->value;
                reply = BoardReply();
                reply.action = BoardReply::Held;
                break;
            case BoardFault::Drop:
                reply.action = BoardReply::Drop;
                break;
            case BoardFault::BadPackEcho:
                if (byte0 == CmdPackTestRead && accepted)
                    reply.bytes = replyHeader(header, 1, PackTestSize) + m_packTest;
                break;
            case BoardFault::WrongPresence:
                if (byte0 == CmdPresence && reply.bytes.size() > HeaderSize)
                    reply.bytes[HeaderSize] = char(fault->value);
                break;
            case BoardFault::WrongIdentity:
                if (byte0 == CmdIdentity && accepted)
                    reply.bytes = replyHeader(header, 1, PackInfoSize) + fault->data;
                break;
            case BoardFault::OtherPort:
                reply.action = BoardReply::OtherPort;
                break;
            case BoardFault::BadAck:    // taken at the acknowledgement, never here
                break;
            case BoardFault::WrongAddress:
                if (reply.bytes.size() >= HeaderSize)
                    reply.bytes[HdrAddress] = char(fault->value);
                break;
            }
        }
        // A request counts as accepted only if its reply is actually sent.
        req.accepted = accepted && reply.action != BoardReply::Silent && reply.action != BoardReply::Drop;
        // Runs for every request, so a held reply goes out with the first later Send reply from
        // any command.
        takeHeld(&reply);
        seq = req.seq;
        recordLocked(req);
    }
    emit requestRecorded(seq);
    return reply;
}

void BoardEngine::takeHeld(BoardReply *reply)
{
    // A Held, Silent or Drop reply leaves m_held in place for a later request.
    if (m_held.bytes.isEmpty() || reply->action != BoardReply::Send)
        return;
    reply->behind = m_held.bytes;
    reply->behindMs = m_held.behindMs;
    m_held = BoardReply();
}

// Starts from a refusal header with status 0. A write whose payload size differs from the header's
// length is refused before any handler runs. Handlers are tried in order: generic, model when its
// direction matches, scripted read data (accepted only at the asked size), declared writes. An
// accepted write is saved for lastWrite; an accepted read is padded or cut off to the asked
// length.
BoardReply BoardEngine::answer(const QByteArray &header, const QByteArray &payload, bool write, bool *accepted)
{
    BoardReply reply;
    const quint8 command = quint8(header[HdrCommand]);
    const quint8 length = quint8(header[HdrLength]);
    *accepted = false;
    reply.bytes = replyHeader(header, 0, 0);
    if (command == CmdRoutedRead || command == CmdRoutedWrite)
        return route(header, payload, accepted);
    if (write && payload.size() != length)
        return reply;

    QByteArray out;
    bool handled = false;
    const bool ok = answerGeneric(command, length, payload, write, &out, &handled);
    if (!handled) {
        bool modelWrite = false;
        if (m_model && m_model->commandDirection(command, &modelWrite) && modelWrite == write) {
            handled = true;
            if (write)
                *accepted = m_model->write(command, payload);
            else
                *accepted = m_model->read(command, length, &out);
        } else if (!write && m_readData.contains(command)) {
            handled = true;
            out = m_readData.value(command);
            *accepted = out.size() == length;
        } else if (write && m_writes.contains(command)) {
            handled = true;
            *accepted = true;
        }
    } else {
        *accepted = ok;
    }
    if (!*accepted)
        return reply;
    if (write) {
        m_lastWrite.insert(command, payload);
        reply.bytes = replyHeader(header, 1, 0);
    } else {
        out.resize(length, '\0');
        reply.bytes = replyHeader(header, 1, length) + out;
    }
    return reply;
}

// By default the reply is a refusal that arrives after the bus timeout, as if the slave did not
// answer. The slave gets a direct header: the inner command moves to the command byte, and the
// inner and address bytes become zero. A slave reply that is not sent, arrives later than the bus
// timeout, or is shorter than a header is thrown away.
BoardReply BoardEngine::route(const QByteArray &header, const QByteArray &payload, bool *accepted)
{
    BoardReply reply;
    reply.bytes = replyHeader(header, 0, 0);
    reply.delayMs = m_busTimeout;
    const quint8 address = quint8(header[HdrAddress]);
    BoardEngine *slave = m_slaves.value(address);
    if (!slave)
        return reply;
    QByteArray direct = header.left(HeaderSize);
    direct[HdrCommand] = header[HdrInner];
    direct[HdrInner] = 0;
    direct[HdrAddress] = 0;
    const BoardReply answer = slave->handle(direct, payload);
    if (answer.action != BoardReply::Send || answer.delayMs > m_busTimeout || answer.bytes.size() < HeaderSize)
        return reply;
    reply.bytes = answer.bytes;
    // Header bytes before the status byte are copied back from the request, so the reply keeps the
    // routed request's fields.
    for (int i = 0; i < HdrStatus; ++i)
        reply.bytes[i] = header[i];
    reply.delayMs = answer.delayMs;
    *accepted = quint8(reply.bytes[HdrStatus]) != 0;
    return reply;
}

void BoardEngine::attachSlave(quint8 address, BoardEngine *slave)
{
    QMutexLocker lock(&m_lock);
    // Address 0, a null slave and the engine itself are ignored. An address already in use gets
    // the new slave.
    if (address != 0 && slave && slave != this)
        m_slaves.insert(address, slave);
}

void BoardEngine::detachSlave(quint8 address)
{
    QMutexLocker lock(&m_lock);
    m_slaves.remove(address);
}

BoardEngine *BoardEngine::slave(quint8 address) const
{
    QMutexLocker lock(&m_lock);
    return m_slaves.value(address);
}

QList<quint8> BoardEngine::slaveAddresses() const
{
    QMutexLocker lock(&m_lock);
    return m_slaves.keys();
}

void BoardEngine::setBusTimeout(int msecs)
{
    QMutexLocker lock(&m_lock);
    m_busTimeout = qMax(0, msecs);
}

// The return value means accepted. *handled is false only for commands that are not generic.
bool BoardEngine::answerGeneric(quint8 command, int length, const QByteArray &payload, bool write,
                                QByteArray *out, bool *handled)
{
    *handled = true;
    if (command == CmdPresence && !write) {
        *out = QByteArray(1, char(PresenceByte));
        return length == 1;
    }
    if (command == CmdIdentity && !write) {
        out->resize(PackInfoSize);
        (*out)[0] = char(m_protocol & 0xFF);
        (*out)[1] = char(m_protocol >> 8);
        (*out)[2] = char(m_modelId & 0xFF);
        (*out)[3] = char(m_modelId >> 8);
        (*out)[4] = char(m_major);
        (*out)[5] = char(m_minor);
        return length == PackInfoSize;
    }
    if (command == CmdPackTestWrite && write) {
        if (length != PackTestSize)
            return false;
        m_packTest = payload;
        return true;
    }
    if (command == CmdPackTestRead && !write) {
        *out = m_packTest;
        // Each byte from PackTestPatternStart on is echoed plus one, wrapping around, so 0x41
        // comes back as 0x42 and 0xFF as 0x00.
        for (int i = PackTestPatternStart; i < out->size(); ++i)
            (*out)[i] = char(quint8((*out)[i]) + 1);
        return length == PackTestSize;
    }
    struct BlockCmd { quint8 read; quint8 write; Block block; };
    const BlockCmd blocks[] = {
        {m_layout.localRead, m_layout.localWrite, BlockLocal},
        {m_layout.remoteRead, m_layout.remoteWrite, BlockRemote},
        {m_layout.infoRead, 0, BlockInfo},
        {m_layout.tagRead, m_layout.tagWrite, BlockTag},
    };
    for (const BlockCmd &b : blocks) {
        if (!write && b.read && command == b.read) {
            *out = m_blocks[b.block];
            return length == m_blocks[b.block].size();
        }
        if (write && b.write && command == b.write) {
            if (length != m_blocks[b.block].size())
                return false;
            // answer has already checked that the payload size equals length, so the block keeps
            // its size.
            m_blocks[b.block] = payload;
            return true;
        }
    }
    *handled = false;
    return false;
}

void BoardEngine::setRecordLimit(int requests)
{
    QMutexLocker lock(&m_lock);
    // The record is trimmed only when the next request is recorded.
    m_recordLimit = qMax(1, requests);
}

QList<BoardRequest> BoardEngine::requests(quint32 fromSeq) const
{
    QMutexLocker lock(&m_lock);
    // Sequence numbers become record positions. For example, with m_firstSeq 250 and fromSeq 300,
    // the record from position 50 is returned. A fromSeq that is older than the record returns the
    // whole record.
    const qint64 skip = qint64(fromSeq) - m_firstSeq;
    if (skip <= 0)
        return m_record;
    if (skip >= m_record.size())
        return {};
    return m_record.mid(int(skip));
}

quint32 BoardEngine::requestCount() const
{
    QMutexLocker lock(&m_lock);
    return m_nextSeq;
}

void BoardEngine::clearRecord()
{
    QMutexLocker lock(&m_lock);
    // Sequence numbers keep counting, so marks made earlier stay valid. The last writes are
    // forgotten too.
    m_firstSeq = m_nextSeq;
    m_record.clear();
    m_lastWrite.clear();
}

bool BoardEngine::waitForRequests(quint32 count, int timeoutMs) const
{
    // The deadline is set before taking the lock, so the time spent waiting for the lock counts
    // toward timeoutMs.
    QDeadlineTimer deadline(timeoutMs);
    QMutexLocker lock(&m_lock);
    while (m_nextSeq < count) {
        if (!m_recorded.wait(&m_lock, deadline))
            return m_nextSeq >= count;
    }
    return true;
}

qint64 BoardEngine::waitForCommand(quint8 command, quint32 fromSeq, int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    QMutexLocker lock(&m_lock);
    // Starts from the mark or the oldest request still kept, and returns -1 if the deadline passes
    // first.
    quint32 next = qMax(fromSeq, m_firstSeq);
    for (;;) {
        for (; next < m_nextSeq; ++next) {
            if (m_record[int(next - m_firstSeq)].command == command)
                return next;
        }
        if (!m_recorded.wait(&m_lock, deadline))
            return -1;
        // While waiting, trimming or clearRecord may have moved m_firstSeq forward. Clamping keeps
        // the index inside m_record.
        next = qMax(next, m_firstSeq);
    }
}

QByteArray BoardEngine::lastWrite(quint8 command) const
{
    QMutexLocker lock(&m_lock);
    return m_lastWrite.value(command);
}
