/*
 * Keeps a process-wide list of variable records, one per domain-prefixed name. It builds request
 * frames for the link from those records and parses the replies back into them. getVarNode appends
 * records under the list lock and hands out their nodes. Each build function walks the list under
 * the value lock and remembers, in frame order, which records it packed, and the matching parse
 * function reads the reply items in that same order. Each build clears its sent list, so a reply
 * must be parsed before the next build of that kind. resetVars returns every record to
 * unregistered and keeps unsent writes as early writes, which applyFindResult applies after the
 * next find reply.
 */
#include "catalog/VarClient.h"

#include "catalog/VarDomain.h"
#include "catalog/VarLocks.h"
#include "catalog/VarNode.h"
#include "catalog/VarRecord.h"
#include "common/FrameBuffer.h"
#include "common/Logger.h"

#include <QDateTime>
#include <QMutexLocker>
#include <QSaveFile>

#include <algorithm>
#include <cstring>

namespace {

// Names are cut to this length so that nameLength, the size plus the closing NUL, fits a quint8:
// 127 + 1 = 128.
constexpr int maxNameBytes = 127;
constexpr quint32 maxFrame = 65535;
// The two bytes of m_trailer that finishRequest appends; they are taken off every limit so the
// trailer always fits.
constexpr quint32 trailerBytes = 2;
// Each find reply item adds 7 bytes to this (domain 1, id 2, type 1, size 2, access 1), and each
// read reply item adds the value's size.
constexpr quint32 replyOverhead = 4 + 1 + 1; // header, opcode, end byte
// Names per find request. The server looks each one up before it answers, and
// a reply later than the link's read wait ends the connection and unregisters
// every name: a busy server must be able to answer one request well inside
// that wait, or registration would start over for ever. The rest go in the
// following turns.
constexpr std::size_t maxFindItems = 64;

// Handles for names without a domain share one inert node: it holds no state.
VarNode inertNode;

// Accepts only a type strictly between None and Eof and an access from 0 to ReadWrite. A
// fixed-width type must report exactly its width, and a type of width 0 any nonzero size; for
// example width 4 with size 8 is refused.
bool validRegistration(int type, quint16 size, int access)
{
    if (type <= int(VarType::None) || type >= int(VarType::Eof) || access < 0 || access > int(VarAccess::ReadWrite))
        return false;
    const int width = varTypeWidth(VarType(type));
    return width ? size == width : size > 0;
}

} // namespace

// The function-local static is created once, even with concurrent first calls, and is never
// deleted, so handed-out nodes stay valid until the process ends.
VarClient *VarClient::instance()
{
    static VarClient *const client = new VarClient;
    return client;
}

extern "C" IVarClient *instanceVarClient()
{
    return VarClient::instance();
}

VarClient::VarClient()
    : m_logger(Logger::instance())
{
}

// The head is detached before anything is freed, so firstRecord() returns null from then on; each
// record owns its node and frees it with itself.
VarClient::~VarClient()
{
    VarRecord *record = m_head.exchange(nullptr);
    while (record) {
        VarRecord *next = record->next.load();
        delete record->node;
        delete record;
        record = next;
    }
}

VarNode *VarClient::getVarNode(const QString &name, bool subscribe)
{
    return getVarNode(name.toUtf8().constData(), subscribe);
}

// The name is trimmed and its prefix matched in table order. A null name, an unknown prefix or an
// empty remainder gives the shared inert node. A known name finds or appends its record under the
// list lock, so equal names always get the same node; for example " var:abc " becomes domain 3,
// name "abc", nameLength 4.
VarNode *VarClient::getVarNode(const char *name, bool subscribe)
{
    if (!name)
        return &inertNode;
    const QByteArray full = QByteArray(name).trimmed();
    const VarDomain *domain = nullptr;
    for (const VarDomain &row : VarDomains) {
        if (full.startsWith(row.prefix)) {
            domain = &row;
            break;
        }
    }
    if (!domain)
        return &inertNode;
    // Names that differ only after their first 127 bytes share one record.
    const QByteArray rest = full.mid(qsizetype(std::strlen(domain->prefix))).left(maxNameBytes);
    if (rest.isEmpty())
        return &inertNode;

    VarRecord *found = nullptr;
    {
        QMutexLocker lock(&VarLocks::list());
        for (VarRecord *r = firstRecord(); r; r = r->next.load(std::memory_order_acquire)) {
            if (r->domain == domain->code && r->name == rest) {
                found = r;
                break;
            }
        }
        if (!found) {
            auto *record = new VarRecord;
            record->domain = quint8(domain->code);
            record->name = rest;
            record->nameLength = quint8(rest.size() + 1);
            record->node = new VarNode(record);
            // The record is fully built before its link is stored with release, so a walker that
            // loads next with acquire, and takes no lock, never sees a half-made record.
            if (m_tail)
                m_tail->next.store(record, std::memory_order_release);
            else
                m_head.store(record, std::memory_order_release);
            m_tail = record;
            m_count.fetch_add(1, std::memory_order_release);
            found = record;
        }
    }
    // Subscription is only ever switched on here; a later call with false does not clear it. It is
    // set under the value lock because parseReadResponse reads it there.
    if (subscribe) {
        QMutexLocker lock(&VarLocks::value());
        found->subscribe = 1;
    }
    return found->node;
}

bool VarClient::isConnected()
{
    return m_connected.load();
}

void VarClient::setConnected(bool connected)
{
    m_connected.store(connected);
}

// Follows next from start, or from the head when start is null, wraps to the head at the end, and
// stops on coming back to start. For A,B,C starting at B it visits B, C, A. It returns the record
// where visit said false, so the next walk can resume there, or null after a full round.
template <typename Visit> VarRecord *VarClient::walkFrom(VarRecord *start, Visit visit)
{
    VarRecord *head = firstRecord();
    if (!start)
        start = head;
    VarRecord *r = start;
    while (r) {
        if (!visit(*r))
            return r;
        r = r->next.load(std::memory_order_acquire);
        // When the walk began at the head, reaching the end already means every record was seen,
        // so there is no wrap.
        if (!r && start != head)
            r = head;
        if (r == start)
            break;
    }
    return nullptr;
}

// A frame holding only the opcode and the trailer is not worth sending, so true needs more than
// those 7 bytes together with the header.
bool VarClient::finishRequest(FrameBuffer &request)
{
    request.write(&m_trailer, sizeof m_trailer);
    request.writeHeader();
    return !request.failed() && request.length() > 7;
}

// A hello carries no items, so it always counts as ready to send.
bool VarClient::buildHelloRequest(FrameBuffer &request)
{
    request.reset();
    m_opcode = Hello;
    request.write(&m_opcode, 1);
    request.write(&m_trailer, sizeof m_trailer);
    request.writeHeader();
    return true;
}

// Each item is domain, nameLength and the name with its NUL. The walk always starts at the head;
// records already answered are skipped because applyFindResult clears needsRegistration. It stops
// at the frame limit, at the predicted reply size, or at maxFindItems.
bool VarClient::buildFindRequest(FrameBuffer &request)
{
    m_findSent.clear();
    if (!firstRecord())
        return false;
    // For example a capacity of 4096 gives 4094, and a capacity of 100000 is held to 65535 and
    // gives 65533.
    const quint32 limit = qMin(request.capacity(), maxFrame) - trailerBytes;
    request.reset();
    m_opcode = Find;
    request.write(&m_opcode, 1);
    QMutexLocker lock(&VarLocks::value());
    walkFrom(nullptr, [&](VarRecord &r) {
        if (!r.domain || !r.nameLength || !r.needsRegistration)
            return true;
        const quint32 item = 2u + r.nameLength;
        // With 64 items the reply is 6 + 7 × 64 = 454 bytes, so maxFindItems always binds before
        // maxFrame.
        const quint32 reply = replyOverhead + 7u * quint32(m_findSent.size() + 1);
        if (request.cursor() + item > limit || reply > maxFrame || m_findSent.size() >= maxFindItems)
            return false;
        // needsRegistration stays set until the reply arrives; only applyFindResult clears it.
        r.registrationSent = 1;
        request.write(&r.domain, 1);
        request.write(&r.nameLength, 1);
        request.write(r.name.constData(), r.nameLength); // QByteArray ends with a NUL
        m_findSent.push_back(&r);
        return true;
    });
    lock.unlock();
    return finishRequest(request);
}

// Each item is domain, id (2 bytes) and the whole value. The walk resumes where the last frame
// stopped, so a long list is served in turn. Records that are unregistered, not pending, or whose
// buffer does not match the registered size are passed over.
bool VarClient::buildWriteRequest(FrameBuffer &request)
{
    m_writeSent.clear();
    if (!firstRecord())
        return false;
    const quint32 limit = qMin(request.capacity(), maxFrame) - trailerBytes;
    request.reset();
    m_opcode = Write;
    request.write(&m_opcode, 1);
    QMutexLocker lock(&VarLocks::value());
    VarRecord *stop = walkFrom(m_writeResume, [&](VarRecord &r) {
        if (!r.domain || !r.id || !r.writePending || r.writeBuffer.empty() || r.writeBuffer.size() != r.size)
            return true;
        const quint32 item = 3u + r.size;
        // An item too big even for an empty frame is dropped and the walk goes on. One that merely
        // does not fit now stops the walk, so it leads the next frame.
        if (request.cursor() + item > limit) {
            // An item that could never fit is not offered again.
            if (5u + item > limit)
                r.writePending = 0;
            return 5u + item > limit;
        }
        request.write(&r.domain, 1);
        request.write(&r.id, 2);
        request.write(r.writeBuffer.data(), r.size);
        // sentInFlight, sentDelta and the copy in sentBuffer let restoreInFlightLocked put the
        // value back if the server does not take it.
        r.writeCount += 1;
        r.writePending = 0;
        r.sentInFlight = 1;
        r.sentDelta = r.deltaMode;
        r.sentBuffer = r.writeBuffer;
        // Sent steps are zeroed so that new steps add up from nothing; the sent ones live on in
        // sentBuffer.
        if (r.deltaMode) {
            std::fill(r.writeBuffer.begin(), r.writeBuffer.end(), quint8(0));
            r.deltaMode = 0;
        }
        m_writeSent.push_back(&r);
        return true;
    });
    m_writeResume = stop;
    lock.unlock();
    return finishRequest(request);
}

// Every readRequested flag is cleared first, then only wanted records go out as domain and id (3
// bytes each). replyLength predicts the reply as the overhead plus each value's size, and the walk
// resumes from the last stop.
bool VarClient::buildReadRequest(FrameBuffer &request)
{
    m_readSent.clear();
    if (!firstRecord())
        return false;
    const quint32 limit = qMin(request.capacity(), maxFrame) - trailerBytes;
    quint32 replyLength = replyOverhead;
    request.reset();
    m_opcode = Read;
    request.write(&m_opcode, 1);
    QMutexLocker lock(&VarLocks::value());
    for (VarRecord *r = firstRecord(); r; r = r->next.load(std::memory_order_acquire))
        r->readRequested = 0;
    VarRecord *stop = walkFrom(m_readResume, [&](VarRecord &r) {
        if (!r.domain || !r.id || !r.wanted || r.readBuffer.empty() || r.readBuffer.size() != r.size)
            return true;
        // A value that could never fit, such as size 65530 (6 + 65530 > 65535), is skipped for
        // good. Any other stops the walk so it leads the next frame.
        if (request.cursor() + 3u > limit || replyLength + r.size > maxFrame)
            return replyOverhead + r.size > maxFrame; // a value that never fits is skipped
        replyLength += r.size;
        r.readRequested = 1;
        request.write(&r.domain, 1);
        request.write(&r.id, 2);
        m_readSent.push_back(&r);
        return true;
    });
    m_readResume = stop;
    lock.unlock();
    return finishRequest(request);
}

bool VarClient::readOpcode(FrameBuffer &reply, quint8 expected)
{
    if (!reply.readHeader() || !reply.read(&m_opcode, 1))
        return false;
    return m_opcode == expected;
}

// Uses a local opcode so that m_opcode, which parsers compare, is left as it was.
bool VarClient::isNotReadyResponse(FrameBuffer &reply)
{
    quint8 opcode = 0;
    return reply.readHeader() && reply.read(&opcode, 1) && opcode == NotReady;
}

bool VarClient::parseHelloResponse(FrameBuffer &reply)
{
    return readOpcode(reply, HelloReply);
}

// The reply carries no per-item data: every record of the last write frame now counts as
// delivered.
bool VarClient::parseWriteResponse(FrameBuffer &reply)
{
    if (!firstRecord() || !readOpcode(reply, WriteReply))
        return false;
    QMutexLocker lock(&VarLocks::value());
    for (VarRecord *r : m_writeSent) {
        r->sentInFlight = 0;
        r->sentDelta = 0;
    }
    m_writeSent.clear();
    return true;
}

// Example: steps of +2 were sent and +3 is pending in delta mode; addInPlace leaves +5 pending. A
// pending absolute value replaces sent steps. A sent absolute value returns only when nothing
// newer is pending. A size change since sending drops the value.
void VarClient::restoreInFlightLocked(VarRecord &r)
{
    if (!r.sentInFlight)
        return;
    r.sentInFlight = 0;
    if (r.sentBuffer.size() != r.writeBuffer.size())
        return;
    if (r.sentDelta) {
        // A newer absolute value replaces the steps; otherwise the steps add up.
        if (r.writePending && !r.deltaMode)
            return;
        VarNode::addInPlace(r.type, r.writeBuffer.data(), r.sentBuffer.data());
        r.writePending = 1;
        r.deltaMode = 1;
    } else if (!r.writePending) {
        r.writeBuffer = r.sentBuffer;
        r.writePending = 1;
    }
}

void VarClient::writeNotTaken()
{
    QMutexLocker lock(&VarLocks::value());
    for (VarRecord *r : m_writeSent)
        restoreInFlightLocked(*r);
    m_writeSent.clear();
}

// Only step writes leave flight here. Absolute values stay in flight and m_writeSent is kept, so a
// later writeNotTaken or resetVars can put them back.
void VarClient::writeUnanswered()
{
    QMutexLocker lock(&VarLocks::value());
    for (VarRecord *r : m_writeSent) {
        if (r->sentDelta) {
            r->sentInFlight = 0;
            r->sentDelta = 0;
        }
    }
}

// Every transient flag is cleared and needsRegistration stays off until resetVars. An id of 0,
// meaning not found, or an invalid description leaves the record unregistered with empty buffers.
// After that, a write made before registration is replayed.
void VarClient::applyFindResult(VarRecord &r, quint16 id, int type, quint16 size, int access, QStringList &notes)
{
    r.needsRegistration = 0;
    r.registrationSent = 0;
    r.wanted = 0;
    r.readRequested = 0;
    r.writePending = 0;
    r.deltaMode = 0;
    r.sentInFlight = 0;
    // An unknown name (id 0) is dropped without a note; only a description this client cannot
    // accept is reported.
    const bool known = id != 0 && validRegistration(type, size, access);
    if (id != 0 && !known)
        notes << QStringLiteral("# VarClient, %1%2 refused: type %3, size %4, access %5.")
                     .arg(QLatin1String(varDomainPrefix(r.domain)), QString::fromUtf8(r.name))
                     .arg(type).arg(size).arg(access);
    r.id = known ? id : 0;
    r.type = known ? VarType(type) : VarType::None;
    r.size = known ? size : 0;
    r.access = known ? VarAccess(access) : VarAccess::None;
    if (!known) {
        r.readBuffer.clear();
        r.writeBuffer.clear();
        r.sentBuffer.clear();
    } else {
        // Another server may give the same name another size: the buffers follow it.
        if (varAccessReads(r.access) && r.readBuffer.size() != size)
            r.readBuffer.assign(size, 0);
        if (varAccessWrites(r.access) && r.writeBuffer.size() != size)
            r.writeBuffer.assign(size, 0);
    }

    // The early write is taken out before it is applied, so a refused one is not kept for a later
    // registration.
    VarEarlyWrite early = std::move(r.early);
    r.early = VarEarlyWrite();
    if (early.kind == VarEarlyWrite::None)
        return;
    bool applied = false;
    if (known && varAccessWrites(r.access)) {
        const auto *bytes = reinterpret_cast<const quint8 *>(early.bytes.constData());
        // Value holds the bytes of a double; String and Data use their own stores. Any other kind
        // must equal the registered type and have exactly its width.
        if (early.kind == VarEarlyWrite::Value) {
            double value = 0;
            std::memcpy(&value, bytes, sizeof value);
            applied = VarNode::storeValueLocked(r, value, early.delta);
        } else if (early.kind == int(VarType::String)) {
            applied = VarNode::storeTextLocked(r, early.bytes);
        } else if (early.kind == int(VarType::Data)) {
            // The length is held to 65535 so it fits the quint16 the store takes.
            applied = VarNode::storeDataLocked(r, bytes, quint16(qMin<qsizetype>(early.bytes.size(), 65535)));
        } else if (early.kind == type && early.bytes.size() == varTypeWidth(r.type)) {
            applied = VarNode::storeLocked(r, r.type, bytes, early.delta);
        }
    }
    // A name the server does not know was never deliverable: its refusal says so.
    if (!applied && known)
        notes << QStringLiteral("# VarClient, write to %1%2 dropped: the server registered it as %3 of %4 bytes, %5.")
                     .arg(QLatin1String(varDomainPrefix(r.domain)), QString::fromUtf8(r.name),
                          QLatin1String(varTypeName(r.type)))
                     .arg(r.size)
                     .arg(QLatin1String(varAccessName(r.access)));
}

void VarClient::logNotes(const QStringList &notes)
{
    for (const QString &note : notes)
        m_logger->writeWarning("%s", qUtf8Printable(note));
}

// Reads one 7-byte item per record of the find frame, in frame order, and the echoed domain must
// match. A short frame or a mismatch stops with false. Records already applied keep their result;
// the rest stay flagged for registration. m_findSent is cleared either way.
bool VarClient::parseFindResponse(FrameBuffer &reply)
{
    if (!firstRecord() || !readOpcode(reply, FindReply))
        return false;
    QStringList notes;
    bool ok = true;
    {
        QMutexLocker lock(&VarLocks::value());
        for (VarRecord *r : m_findSent) {
            quint8 domain = 0, type = 0, access = 0;
            quint16 id = 0, size = 0;
            reply.read(&domain, 1);
            reply.read(&id, 2);
            reply.read(&type, 1);
            reply.read(&size, 2);
            reply.read(&access, 1);
            if (reply.failed() || domain != r->domain) {
                ok = false;
                break;
            }
            applyFindResult(*r, id, type, size, access, notes);
        }
        m_findSent.clear();
    }
    // Notes are logged only after the value lock is released.
    logNotes(notes);
    return ok;
}

// Values are read straight into each read buffer, in frame order. A short reply returns false with
// the earlier buffers already updated. Setting wanted from subscribe means an unsubscribed record
// is read once per request to read it.
bool VarClient::parseReadResponse(FrameBuffer &reply)
{
    if (!firstRecord() || !readOpcode(reply, ReadReply))
        return false;
    QMutexLocker lock(&VarLocks::value());
    for (VarRecord *r : m_readSent) {
        if (!reply.read(r->readBuffer.data(), r->size))
            return false;
        r->readCount += 1;
        r->wanted = r->subscribe;
        r->readRequested = 0;
    }
    m_readSent.clear();
    return true;
}

// In-flight values are put back first, so they too become pending and are kept below as early
// writes.
void VarClient::resetVars()
{
    QMutexLocker lock(&VarLocks::value());
    for (VarRecord *r = firstRecord(); r; r = r->next.load(std::memory_order_acquire)) {
        if (!r->domain || !r->nameLength)
            continue;
        restoreInFlightLocked(*r);
        // An unsent write waits for the next registration, as a write made before it would.
        if (r->writePending && r->writeBuffer.size() == r->size && varTypeWidth(r->type) != 0) {
            r->early.kind = int(r->type);
            r->early.delta = r->deltaMode;
            r->early.bytes = QByteArray(reinterpret_cast<const char *>(r->writeBuffer.data()), r->size);
        } else if (r->writePending && (r->type == VarType::String || r->type == VarType::Data)) {
            r->early.kind = int(r->type);
            r->early.delta = false;
            QByteArray bytes(reinterpret_cast<const char *>(r->writeBuffer.data()), r->size);
            if (r->type == VarType::String)
                bytes.truncate(qsizetype(qstrnlen(bytes.constData(), uint(bytes.size()))));
            r->early.bytes = bytes;
        }
        // Buffers are zeroed but keep their size until the next registration resizes them.
        r->id = 0;
        r->readCount = 0;
        r->writeCount = 0;
        r->needsRegistration = 1;
        r->registrationSent = 0;
        r->wanted = 0;
        r->readRequested = 0;
        r->writePending = 0;
        r->deltaMode = 0;
        std::fill(r->readBuffer.begin(), r->readBuffer.end(), quint8(0));
        std::fill(r->writeBuffer.begin(), r->writeBuffer.end(), quint8(0));
    }
    m_findSent.clear();
    m_writeSent.clear();
    m_readSent.clear();
}

bool VarClient::exportToText(const QString &fileName)
{
    QStringList lines;
    int valid = 0;
    int invalid = 0;
    {
        QMutexLocker lock(&VarLocks::value());
        int index = 0;
        for (VarRecord *r = firstRecord(); r; r = r->next.load(std::memory_order_acquire), ++index) {
            lines << QString::asprintf("%4d %12s %-80s %6d %-8s %4d %-3s\n", index, varDomainPrefix(r->domain),
                                       r->name.constData(), int(r->id), varTypeName(r->type), int(r->size),
                                       varAccessName(r->access));
            if (varRecordValidLocked(*r))
                ++valid;
            else
                ++invalid;
        }
    }
    // %4d pads each index, so sorting the lines as text keeps index order: "   2" sorts before "
    // 10" because a space sorts before a digit.
    lines.sort(Qt::CaseSensitive);

    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray text;
    text += "---- ------------ -------------------------------------------------------------------------------- ------ -------- ---- ----\n";
    text += "Idx    Provider     VarName                                                                        Offset   Type   Size Oper\n";
    text += "---- ------------ -------------------------------------------------------------------------------- ------ -------- ---- ----\n";
    for (const QString &line : std::as_const(lines))
        text += line.toUtf8();
    text += "------------ -------------------------------------------------------------------------------- ---- ------ -------- ---- ----\n";
    // %103s right-aligns the time stamp under the table.
    const QByteArray stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
    text += QString::asprintf("%103s\n", stamp.constData()).toUtf8();
    text += QString::asprintf("Statistics | valid: %d | invalid: %d", valid, invalid).toUtf8();
    // Qt's commit does not see a failed flush of its buffer: it would replace
    // the old file with a cut one and report success.
    return file.write(text) == text.size() && file.flush() && file.commit();
}
