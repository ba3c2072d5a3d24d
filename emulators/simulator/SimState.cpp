/*
 * Keeps the simulated SimConnect world: numbered sessions with their definitions and message
 * queues, variables keyed by key(name), named client-data areas shared by all sessions, and
 * bounded logs of calls, events and written data. call checks a function against forced failures
 * and the session's open state, then dispatch reads its arguments in wire order and applies it.
 * Replies that arrive later are queued per session and leave through takeDispatch, either polled
 * or pushed. control is the text interface that inspects and steers this state, including the
 * script module and the FSUIPC store.
 */
#include "emulators/simulator/SimState.h"

#include <QFileInfo>
#include <QtEndian>

#include <charconv>
#include <cmath>
#include <limits>

using namespace SimConnect;

namespace {

// This bounds m_calls, m_events and m_setData: once one of them grows past it, its oldest entry is
// dropped.
constexpr int kMaxLog = 100000;
// This is the per-session queue limit; queue discards the oldest message to stay within it.
constexpr size_t kMaxQueue = SimWire::kMaxDispatchQueue;
// This is the largest size, in bytes, of a client-data definition or a created area.
constexpr int kMaxArea = 8192;

template <typename T>
QString shortest(T v)
{
    char buf[64];
    // Without a precision, to_chars writes the shortest text that reads back to the same value, so
    // 0.1f gives "0.1" rather than a long expansion.
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return QString::fromLatin1(buf, int(r.ptr - buf));
}

// The result is always 8 zero-padded hex digits, for example 5 gives "0x00000005".
QString hexResult(HRESULT r) { return QStringLiteral("0x%1").arg(quint32(r), 8, 16, QLatin1Char('0')); }

template <typename I>
I toInt(double v)
{
    // NaN and infinities give 0 and out-of-range values saturate, so 3e9 as qint32 gives
    // 2147483647. In-range values truncate toward zero: 2.9 gives 2 and -2.9 gives -2.
    if (!std::isfinite(v))
        return 0;
    if (v <= double(std::numeric_limits<I>::min()))
        return std::numeric_limits<I>::min();
    if (v >= double(std::numeric_limits<I>::max()))
        return std::numeric_limits<I>::max();
    return I(v);
}

// Field layouts of the structure types: d double, u u32, t char[64].
const char *structLayout(DWORD type)
{
    // Both encodeDatum and decodeDatum read these layouts: 'd' is an 8-byte double, 'U' a 4-byte
    // unsigned, and any other letter 64 bytes of text. Types without a layout give nullptr, so
    // encodeDatum writes nothing for them.
    switch (type) {
    // Six doubles and two unsigned words make 56 bytes.
    case DATATYPE_INITPOSITION: return "ddddddUU";
    case DATATYPE_MARKERSTATE: return "tU";
    case DATATYPE_WAYPOINT: return "dddUdd";
    case DATATYPE_LATLONALT: return "ddd";
    case DATATYPE_XYZ: return "ddd";
    default: return nullptr;
    }
}

// Every type number from STRING8 to STRING260 counts as a fixed-size string whose size
// dataTypeSize gives.
bool isFixedString(DWORD type) { return type >= DATATYPE_STRING8 && type <= DATATYPE_STRING260; }

void appendRaw(QByteArray &out, const void *p, int n) { out.append(static_cast<const char *>(p), n); }

QString argText(const std::string &s) { return QLatin1Char('"') + QString::fromUtf8(s.data(), int(s.size())) + QLatin1Char('"'); }

bool parseWord(const QString &word, quint32 &value)
{
    bool ok = false;
    // Hex needs the "0x" prefix; anything else is parsed as signed decimal. Negative values wrap
    // into 32 bits, so "-1" gives 0xFFFFFFFF. A bare "0x" fails.
    const qlonglong v = word.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
                            ? qlonglong(word.mid(2).toULongLong(&ok, 16)) : word.toLongLong(&ok);
    if (ok && v >= std::numeric_limits<qint32>::min() && v <= std::numeric_limits<quint32>::max()) {
        value = quint32(v);
        return true;
    }
    return false;
}

} // namespace

SimState::SimState(const QString &programName)
{
    const QString base = QFileInfo(programName).fileName();
    // "C:/sims/FlightSimulator.exe" becomes "FlightSimulator". The same base name starting with
    // FlightSimulator makes the module present.
    m_appName = base.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive) ? base.chopped(4) : base;
    if (m_appName.isEmpty())
        m_appName = QStringLiteral("SimStandin");
    m_module.present = base.startsWith(QLatin1String("FlightSimulator"), Qt::CaseInsensitive);
    if (m_module.present)
        m_areas.insert(QString::fromLatin1(SimScriptModule::kRequestArea), QByteArray(SimScriptModule::kRecordSize, '\0'));
}

int SimState::connectSession()
{
    // A new session is registered but stays closed until an Open call succeeds on it.
    const int id = m_nextSession++;
    m_sessions.insert(id, Session());
    return id;
}

// The session's definitions and queue go with it, so it no longer counts toward openSessionCount.
void SimState::disconnectSession(int session) { m_sessions.remove(session); }

int SimState::openSessionCount() const
{
    // Only sessions that opened and have not been closed count. SimServer's tick waits for this to
    // reach 0 after a quit.
    int n = 0;
    for (const Session &s : m_sessions)
        n += s.open ? 1 : 0;
    return n;
}

// This creates the variable when missing and leaves its units as they are.
void SimState::setVariable(const QString &name, const QString &value) { m_vars[key(name)].value = value; }

// An unknown name gives a null string.
QString SimState::variable(const QString &name) const { return m_vars.value(key(name)).value; }

SimState::Reply SimState::call(int session, SimWire::Reader &args, unsigned func)
{
    auto it = m_sessions.find(session);
    // An unknown session fails at once and is not logged.
    if (it == m_sessions.end())
        return {E_FAIL, {}};
    Session &s = *it;
    const QString name = QString::fromLatin1(SimWire::funcName(func));
    QString logged;
    Reply r;
    // A forced failure skips the function entirely, so its arguments are neither read nor applied.
    // GetNextDispatch is exempt so queued messages can still be collected.
    if (m_failures.contains(name) && func != SimWire::FuncGetNextDispatch) {
        r.result = m_failures.value(name);
        logged = QStringLiteral("forced");
    } else if (func != SimWire::FuncOpen && !s.open) {
        r.result = E_FAIL;
    } else {
        r = dispatch(s, session, args, func, logged);
        // A reader that ran short turns the reply into E_INVALIDARG with no payload. Whatever
        // dispatch already changed is kept.
        if (args.fail)
            r = {E_INVALIDARG, {}};
    }
    // Polling leaves no trace here. Other calls log as name(arguments) -> result, for example with
    // an empty argument list and result 0: "name() -> 0x00000000".
    if (func != SimWire::FuncGetNextDispatch) {
        m_calls << QStringLiteral("%1(%2) -> %3").arg(name, logged, hexResult(r.result));
        if (m_calls.size() > kMaxLog)
            m_calls.removeFirst();
    }
    return r;
}

SimState::Reply SimState::dispatch(Session &s, int, SimWire::Reader &a, unsigned func, QString &args)
{
    using namespace SimWire;
    // Each reader lambda takes the next argument and appends it, comma-separated, to the logged
    // text. Arguments must be read in wire order, and ignored ones are still read so later ones
    // line up.
    const auto u = [&a, &args]() {
        const quint32 v = a.u32();
        args += (args.isEmpty() ? QString() : QStringLiteral(",")) + QString::number(v);
        return v;
    };
    const auto f = [&a, &args]() {
        const float v = a.f32();
        args += (args.isEmpty() ? QString() : QStringLiteral(",")) + shortest(v);
        return v;
    };
    const auto t = [&a, &args]() {
        const std::string v = a.text();
        args += (args.isEmpty() ? QString() : QStringLiteral(",")) + argText(v);
        return QString::fromUtf8(v.data(), int(v.size()));
    };
    Reply r;
    switch (func) {
    case FuncOpen: {
        t(); u(); u(); u(); u();
        // The trailing word is optional: only a value of 1 makes the session take pushed messages.
        // It is read before the checks so the log shows the full call.
        const bool push = a.pos < a.size && a.u32() == 1;
        // Open fails while accepting is off and on a session that is already open.
        if (!m_accepting || s.open)
            return {E_FAIL, {}};
        s.open = true;
        s.push = push;
        ++m_sessionsOpened;
        queue(s, openMessage());
        break;
    }
    case FuncClose:
        // Close resets the session to defaults: it becomes closed and loses its definitions,
        // mappings and queued messages, but its id stays registered.
        s = Session();
        break;
    case FuncGetNextDispatch:
        // E_FAIL here means nothing is waiting; the payload stays empty.
        if (!takeDispatch(s, r.payload))
            r.result = E_FAIL;
        break;
    case FuncAddClientEventToNotificationGroup:
        u(); u(); u();
        break;
    case FuncAddToClientDataDefinition: {
        const DWORD define = u(), offset = u(), size = u();
        f(); u();
        // An AUTO offset becomes 0, so definitions are not packed one after another. A later
        // definition with the same id replaces the earlier one.
        if (size == 0 || size > kMaxArea)
            return {E_FAIL, {}};
        s.clientDefs[define] = {offset == CLIENTDATAOFFSET_AUTO ? 0 : offset, size};
        break;
    }
    case FuncAddToDataDefinition: {
        const DWORD define = u();
        const QString name = t(), units = t();
        const DWORD type = u();
        f(); u();
        // Names are checked through key(), so refusals match however key() folds them. The type
        // must lie between INT32 and XYZ.
        if (name.trimmed().isEmpty() || m_refused.contains(key(name)) || type < DATATYPE_INT32 || type > DATATYPE_XYZ)
            return {E_FAIL, {}};
        s.defines[define].append({name, units, type});
        // Every define using a name shares one variable. Its units follow the latest definition,
        // and a new one starts at "0".
        Var &v = m_vars[key(name)];
        v.units = units;
        if (v.value.isNull())
            v.value = QStringLiteral("0");
        break;
    }
    case FuncCreateClientData: {
        const DWORD id = u(), size = u();
        u();
        // The id must have been mapped by this same session. Areas are shared by name, and an
        // existing area keeps its size.
        const QString area = s.areaNames.value(id);
        if (area.isEmpty() || size == 0 || size > kMaxArea)
            return {E_FAIL, {}};
        if (!m_areas.contains(area))
            m_areas.insert(area, QByteArray(int(size), '\0'));
        break;
    }
    case FuncFlightLoad:
        m_lastFlightLoad = t();
        break;
    case FuncMapClientDataNameToID: {
        const QString name = t();
        // The name is read before the id because the right-hand side runs first, matching the wire
        // order. The mapping belongs to this session only.
        s.areaNames[u()] = name;
        break;
    }
    case FuncMapClientEventToSimEvent: {
        const DWORD id = u();
        const QString name = t();
        if (m_refused.contains(key(name)))
            return {E_FAIL, {}};
        // Names are stored trimmed and upper-case, so " pause_set" matches the PAUSE_SET handling
        // in transmitted.
        s.simEvents[id] = name.trimmed().toUpper();
        break;
    }
    case FuncMenuAddItem: {
        t();
        s.menuEvents << u();
        u();
        break;
    }
    case FuncRequestClientData: {
        ClientRequest req;
        // Four more words follow and are read but ignored. Only the area mapping is checked; an
        // unknown define is accepted and later gives a zero-size definition.
        req.area = u(); req.request = u(); req.define = u(); req.period = u();
        u(); u(); u(); u();
        if (!s.areaNames.contains(req.area))
            return {E_FAIL, {}};
        s.clientRequests.append(req);
        break;
    }
    case FuncRequestDataOnSimObjectType: {
        const DWORD request = u(), define = u();
        u(); u();
        const auto d = s.defines.constFind(define);
        // An unknown define queues an exception message instead of data, and the call itself does
        // not fail.
        if (d == s.defines.cend()) {
            RecvException e{{sizeof(RecvException), 1, RECV_ID_EXCEPTION}, 1, 0, 0};
            queue(s, QByteArray(reinterpret_cast<const char *>(&e), sizeof e));
            break;
        }
        RecvObjectData head{};
        head.header = {0, 1, RECV_ID_SIMOBJECT_DATA_BYTYPE};
        head.requestId = request;
        head.objectId = OBJECT_ID_USER;
        head.defineId = define;
        head.entryNumber = 1;
        head.outOf = 1;
        head.defineCount = DWORD(d->size());
        // The total size is known only after variable-length strings are encoded, so the size
        // field at the start of the header is patched afterwards.
        QByteArray msg(reinterpret_cast<const char *>(&head), kObjectDataHeaderSize);
        for (const Datum &datum : *d)
            msg += encodeDatum(datum);
        const DWORD total = DWORD(msg.size());
        memcpy(msg.data(), &total, 4);
        queue(s, msg);
        break;
    }
    case FuncSetClientData: {
        const DWORD area = u(), define = u();
        u(); u();
        const DWORD size = u();
        const std::string blob = a.blob();
        args += QStringLiteral(",<%1 bytes>").arg(blob.size());
        const QString name = s.areaNames.value(area);
        if (name.isEmpty() || !m_areas.contains(name) || !s.clientDefs.contains(define))
            return {E_FAIL, {}};
        // The blob is cut to the declared size, never extended. writeArea then refuses data that
        // would run past the area's end.
        const QByteArray bytes(blob.data(), int(qMin<size_t>(blob.size(), size)));
        if (!writeArea(name, s.clientDefs.value(define).offset, bytes))
            return {E_FAIL, {}};
        // A write to the request area feeds the module. Its answer reaches the response area only
        // if a client has created that area, and that area's listeners hear of it before the
        // request area's.
        if (name == QLatin1String(SimScriptModule::kRequestArea) && m_module.present) {
            const QByteArray answer = m_module.request(bytes);
            if (!answer.isEmpty() && writeArea(QString::fromLatin1(SimScriptModule::kResponseArea), 0, answer))
                areaChanged(QString::fromLatin1(SimScriptModule::kResponseArea));
        }
        areaChanged(name);
        break;
    }
    case FuncSetDataOnSimObject: {
        const DWORD define = u();
        u(); u(); u();
        const DWORD size = u();
        const std::string blob = a.blob();
        args += QStringLiteral(",<%1 bytes>").arg(blob.size());
        const auto d = s.defines.constFind(define);
        if (d == s.defines.cend())
            return {E_FAIL, {}};
        const QByteArray bytes(blob.data(), int(qMin<size_t>(blob.size(), size)));
        int pos = 0;
        // Datums consume the bytes in define order. A STRINGV takes its text plus the NUL, or all
        // that is left when no NUL follows. The walk stops at the first datum not fully covered;
        // with INT32 then FLOAT64 and 10 bytes, only the INT32 is set.
        for (const Datum &datum : *d) {
            const int avail = bytes.size() - pos;
            const int used = datum.type == DATATYPE_STRINGV
                                 ? qMin(avail, int(qstrnlen(bytes.constData() + pos, uint(qMax(avail, 0)))) + 1)
                                 : int(dataTypeSize(datum.type));
            if (avail <= 0 || used > avail)
                break;
            const QString value = decodeDatum(datum, bytes.mid(pos, used));
            pos += used;
            m_vars[key(datum.name)].value = value;
            m_setData << datum.name + QLatin1Char('=') + value;
            if (m_setData.size() > kMaxLog)
                m_setData.removeFirst();
        }
        break;
    }
    case FuncSetNotificationGroupPriority:
        u(); u();
        break;
    case FuncSubscribeToSystemEvent: {
        const DWORD id = u();
        const QString name = t();
        s.systemEvents[id] = name;
        // Pause and Sim subscriptions get the current state at once; other events wait until they
        // next happen.
        if (name.compare(QLatin1String("Pause"), Qt::CaseInsensitive) == 0)
            queue(s, eventMessage(UNUSED, id, m_paused ? 1 : 0));
        else if (name.compare(QLatin1String("Sim"), Qt::CaseInsensitive) == 0)
            queue(s, eventMessage(UNUSED, id, m_simRunning ? 1 : 0));
        break;
    }
    case FuncTransmitClientEvent: {
        // The first word is read and ignored. The event id must have been mapped by this session.
        u();
        const DWORD id = u(), data = u();
        u(); u();
        const auto name = s.simEvents.constFind(id);
        if (name == s.simEvents.cend())
            return {E_FAIL, {}};
        transmitted(*name, data);
        break;
    }
    default:
        return {E_FAIL, {}};
    }
    return r;
}

bool SimState::pushesDispatch(int session) const
{
    const auto it = m_sessions.constFind(session);
    return it != m_sessions.cend() && it->open && it->push;
}

bool SimState::takeDispatch(int session, QByteArray &message)
{
    const auto it = m_sessions.find(session);
    // A closed session never gets a message, even with a queue.
    return it != m_sessions.end() && it->open && takeDispatch(*it, message);
}

// Injected messages go to the next dispatch of any session.
bool SimState::takeDispatch(Session &s, QByteArray &message)
{
    // Injected messages have no owner. They go before the session's own queue to whichever session
    // asks first, until none are left.
    std::deque<QByteArray> &from = m_injected.empty() ? s.queue : m_injected;
    if (from.empty())
        return false;
    message = std::move(from.front());
    from.pop_front();
    return true;
}

void SimState::queue(Session &s, const QByteArray &message)
{
    // When the queue is full the oldest message is lost, so each session holds at most kMaxQueue.
    // The injected queue has no such limit.
    if (s.queue.size() >= kMaxQueue)
        s.queue.pop_front();
    s.queue.push_back(message);
}

QByteArray SimState::openMessage() const
{
    RecvOpen m{};
    m.header = {sizeof(RecvOpen), 1, RECV_ID_OPEN};
    const QByteArray name = m_appName.toUtf8();
    // The name is cut to fit the field; the rest of the value-initialised structure stays zero.
    memcpy(m.applicationName, name.constData(), size_t(qMin<qsizetype>(name.size(), sizeof m.applicationName)));
    m.applicationVersionMajor = 11;
    m.applicationBuildMajor = 1;
    m.simConnectVersionMajor = 11;
    m.simConnectBuildMajor = 62651;
    m.simConnectBuildMinor = 3;
    return QByteArray(reinterpret_cast<const char *>(&m), sizeof m);
}

QByteArray SimState::eventMessage(DWORD group, DWORD event, DWORD data) const
{
    RecvEvent e{{sizeof(RecvEvent), 1, RECV_ID_EVENT}, group, event, data};
    return QByteArray(reinterpret_cast<const char *>(&e), sizeof e);
}

void SimState::notifySystem(const QString &systemEvent, DWORD data)
{
    for (Session &s : m_sessions) {
        if (!s.open)
            continue;
        // Each open session gets one message per subscription whose name matches
        // case-insensitively, so two subscriptions to one event give two messages.
        for (auto it = s.systemEvents.cbegin(); it != s.systemEvents.cend(); ++it) {
            if (it.value().compare(systemEvent, Qt::CaseInsensitive) != 0)
                continue;
            if (systemEvent == QLatin1String("Frame")) {
                // Frame messages also carry the current frame and sim rates, which the "frame"
                // control and SIM_RATE set.
                RecvEventFrame fr{{{sizeof(RecvEventFrame), 1, RECV_ID_EVENT_FRAME}, UNUSED, it.key(), 0},
                                  m_frameRate, m_simRate};
                queue(s, QByteArray(reinterpret_cast<const char *>(&fr), sizeof fr));
            } else {
                queue(s, eventMessage(UNUSED, it.key(), data));
            }
        }
    }
}

void SimState::tick()
{
    // SimServer calls this on its timer, and the "tick" control does too.
    notifySystem(QStringLiteral("6Hz"), 0);
    notifySystem(QStringLiteral("Frame"), 0);
}

QByteArray SimState::encodeDatum(const Datum &d) const
{
    const QString value = m_vars.value(key(d.name)).value;
    // A missing variable or non-numeric text gives 0. For example "3.7" as INT32 is sent as 3.
    const double number = value.toDouble();
    QByteArray out;
    switch (d.type) {
    case DATATYPE_INT32: { const qint32 v = toInt<qint32>(number); appendRaw(out, &v, 4); break; }
    case DATATYPE_INT64: { const qint64 v = toInt<qint64>(number); appendRaw(out, &v, 8); break; }
    case DATATYPE_FLOAT32: { const float v = float(number); appendRaw(out, &v, 4); break; }
    case DATATYPE_FLOAT64: appendRaw(out, &number, 8); break;
    case DATATYPE_STRINGV: out = value.toUtf8(); out.append('\0'); break;
    default:
        if (isFixedString(d.type)) {
            const int size = int(dataTypeSize(d.type));
            // The text keeps size-1 bytes and is zero-padded. "abcdefghij" as STRING8 becomes
            // "abcdefg" followed by one zero byte.
            out = value.toUtf8().left(size - 1);
            out.append(QByteArray(size - out.size(), '\0'));
        } else if (const char *layout = structLayout(d.type)) {
            // Structures are stored as comma-separated text, and missing fields become 0 or empty.
            // For example LATLONALT "47.1,8.5" sends an altitude of 0.
            const QStringList fields = value.split(QLatin1Char(','));
            for (int i = 0; layout[i]; ++i) {
                const QString field = i < fields.size() ? fields.at(i).trimmed() : QString();
                if (layout[i] == 'd') {
                    const double v = field.toDouble();
                    appendRaw(out, &v, 8);
                } else if (layout[i] == 'U') {
                    const quint32 v = toInt<quint32>(field.toDouble());
                    appendRaw(out, &v, 4);
                } else {
                    QByteArray text = field.toUtf8().left(63);
                    text.append(QByteArray(64 - text.size(), '\0'));
                    out += text;
                }
            }
        }
    }
    return out;
}

QString SimState::decodeDatum(const Datum &d, const QByteArray &bytes) const
{
    const int need = int(dataTypeSize(d.type));
    // Too few bytes for a fixed-size type give an empty value. STRINGV reads up to the first NUL
    // or the end.
    if (d.type != DATATYPE_STRINGV && bytes.size() < need)
        return QString();
    const char *p = bytes.constData();
    switch (d.type) {
    case DATATYPE_INT32: return QString::number(qFromLittleEndian<qint32>(p));
    case DATATYPE_INT64: return QString::number(qFromLittleEndian<qint64>(p));
    case DATATYPE_FLOAT32: { float v; memcpy(&v, p, 4); return shortest(v); }
    case DATATYPE_FLOAT64: { double v; memcpy(&v, p, 8); return shortest(v); }
    case DATATYPE_STRINGV: return QString::fromUtf8(p, int(qstrnlen(p, uint(bytes.size()))));
    default:
        break;
    }
    if (isFixedString(d.type))
        return QString::fromUtf8(p, int(qstrnlen(p, uint(need))));
    // Fields are joined with commas in layout order, the same form encodeDatum reads back.
    QStringList fields;
    const char *layout = structLayout(d.type);
    for (int i = 0; layout && layout[i]; ++i) {
        if (layout[i] == 'd') {
            double v; memcpy(&v, p, 8); p += 8;
            fields << shortest(v);
        } else if (layout[i] == 'U') {
            fields << QString::number(qFromLittleEndian<quint32>(p));
            p += 4;
        } else {
            fields << QString::fromUtf8(p, int(qstrnlen(p, 64)));
            p += 64;
        }
    }
    return fields.join(QLatin1Char(','));
}

void SimState::transmitted(const QString &name, DWORD data)
{
    // Every event is logged. Only PAUSE_SET and SIM_RATE change state, and SIM_RATE's data becomes
    // the rate directly, so 4 gives 4.0.
    m_events.append({name, data});
    if (m_events.size() > kMaxLog)
        m_events.removeFirst();
    if (name == QLatin1String("PAUSE_SET")) {
        m_paused = data != 0;
        notifySystem(QStringLiteral("Pause"), m_paused ? 1 : 0);
    } else if (name == QLatin1String("SIM_RATE")) {
        m_simRate = float(data);
    }
}

bool SimState::writeArea(const QString &area, DWORD offset, const QByteArray &bytes)
{
    auto it = m_areas.find(area);
    // Offset is checked first, so the subtraction never wraps. In a 10-byte area, offset 6 takes 4
    // bytes but refuses 5.
    if (it == m_areas.end() || offset > DWORD(it->size()) || DWORD(bytes.size()) > DWORD(it->size()) - offset)
        return false;
    memcpy(it->data() + offset, bytes.constData(), size_t(bytes.size()));
    return true;
}

void SimState::areaChanged(const QString &area)
{
    const QByteArray content = m_areas.value(area);
    for (Session &s : m_sessions) {
        if (!s.open)
            continue;
        for (const ClientRequest &req : s.clientRequests) {
            // Each session matches through its own id-to-name mapping. Only requests with the
            // ON_SET period get a message.
            if (s.areaNames.value(req.area) != area || req.period != CLIENT_DATA_PERIOD_ON_SET)
                continue;
            const ClientDef def = s.clientDefs.value(req.define);
            RecvObjectData head{};
            head.header = {0, 1, RECV_ID_CLIENT_DATA};
            head.requestId = req.request;
            head.defineId = req.define;
            head.entryNumber = 1;
            head.outOf = 1;
            head.defineCount = 1;
            QByteArray msg(reinterpret_cast<const char *>(&head), kObjectDataHeaderSize);
            // A zero size takes everything from the offset onward, so a request whose define was
            // never registered receives the whole area.
            msg += content.mid(int(def.offset), int(def.size ? def.size : DWORD(content.size())));
            const DWORD total = DWORD(msg.size());
            memcpy(msg.data(), &total, 4);
            queue(s, msg);
        }
    }
}

bool SimState::control(const QStringList &w, QString &out)
{
    const QString cmd = w.value(0);
    // Only "0" or "1" are accepted. With anything else the branch condition is false and the
    // command ends in the unknown-or-incomplete failure.
    const auto flag = [&w](int i, bool &v) {
        if (w.value(i) != QLatin1String("0") && w.value(i) != QLatin1String("1"))
            return false;
        v = w.value(i) == QLatin1String("1");
        return true;
    };
    const auto fail = [&out](const QString &text) { out = text; return false; };
    // "--clear" may stand anywhere among the words. It empties whichever log the command prints,
    // after printing it.
    const bool clear = w.contains(QStringLiteral("--clear"));
    QStringList lines;
    if (cmd == QLatin1String("set") && w.size() == 3) {
        setVariable(w[1], w[2]);
    } else if (cmd == QLatin1String("get") && w.size() == 2) {
        if (!m_vars.contains(key(w[1])))
            return fail(QStringLiteral("no variable '%1'").arg(w[1]));
        lines << variable(w[1]);
    } else if (cmd == QLatin1String("vars")) {
        for (auto it = m_vars.cbegin(); it != m_vars.cend(); ++it)
            lines << it.key() + QLatin1Char('\t') + it->value + QLatin1Char('\t') + it->units;
    } else if (cmd == QLatin1String("events")) {
        for (const EventEntry &e : std::as_const(m_events))
            lines << QStringLiteral("%1 %2 %3").arg(e.name).arg(qint32(e.data)).arg(e.data);
        if (clear)
            m_events.clear();
    } else if (cmd == QLatin1String("calls")) {
        lines = m_calls;
        if (clear)
            m_calls.clear();
    } else if (cmd == QLatin1String("setdata")) {
        lines = m_setData;
        if (clear)
            m_setData.clear();
    } else if (cmd == QLatin1String("pause") && flag(1, m_paused)) {
        notifySystem(QStringLiteral("Pause"), m_paused ? 1 : 0);
    } else if (cmd == QLatin1String("sim") && flag(1, m_simRunning)) {
        notifySystem(QStringLiteral("Sim"), m_simRunning ? 1 : 0);
    } else if (cmd == QLatin1String("accept") && flag(1, m_accepting)) {
    } else if (cmd == QLatin1String("frame") && w.size() == 3) {
        // Text that does not parse gives 0 for either rate.
        m_frameRate = w[1].toFloat();
        m_simRate = w[2].toFloat();
    } else if (cmd == QLatin1String("tick")) {
        tick();
    } else if (cmd == QLatin1String("menu")) {
        for (Session &s : m_sessions) {
            // Each open session receives an event message, with group 0, for every menu item it
            // added.
            for (DWORD id : std::as_const(s.menuEvents))
                if (s.open)
                    queue(s, eventMessage(0, id, 0));
        }
    } else if (cmd == QLatin1String("fail") && w.size() == 3) {
        quint32 code = 0;
        // The first word is matched against the logged function names. "off" removes the forced
        // failure, and the code is parsed like any other word.
        if (w[2] == QLatin1String("off"))
            m_failures.remove(w[1]);
        else if (parseWord(w[2], code))
            m_failures.insert(w[1], HRESULT(code));
        else
            return fail(QStringLiteral("bad result code '%1'").arg(w[2]));
    } else if (cmd == QLatin1String("refuse") && (w.size() == 2 || w.size() == 3)) {
        // Refused names are stored through key() and may repeat; "off" removes every copy. They
        // affect AddToDataDefinition and MapClientEventToSimEvent.
        if (w.value(2) == QLatin1String("off"))
            m_refused.removeAll(key(w[1]));
        else
            m_refused << key(w[1]);
    } else if (cmd == QLatin1String("inject") && w.size() == 2) {
        const QByteArray raw = QByteArray::fromHex(w[1].toLatin1());
        // Text that decodes to no bytes at all is refused.
        if (raw.isEmpty())
            return fail(QStringLiteral("inject needs hexadecimal bytes"));
        m_injected.push_back(raw);
    } else if (cmd == QLatin1String("appname") && w.size() == 2) {
        m_appName = w[1];
    } else if (cmd == QLatin1String("module") && w.size() >= 2) {
        const QString sub = w[1];
        const QString request = QString::fromLatin1(SimScriptModule::kRequestArea);
        const QString response = QString::fromLatin1(SimScriptModule::kResponseArea);
        if (sub == QLatin1String("log")) {
            lines = m_module.log();
            if (clear)
                m_module.clearLog();
        } else if (sub == QLatin1String("on") || sub == QLatin1String("off")) {
            // Turning the module off removes the request area, so later SetClientData calls to it
            // fail. The response area is left alone.
            m_module.present = sub == QLatin1String("on");
            if (m_module.present && !m_areas.contains(request))
                m_areas.insert(request, QByteArray(SimScriptModule::kRecordSize, '\0'));
            else if (!m_module.present)
                m_areas.remove(request);
        } else if (sub == QLatin1String("auto") && flag(2, m_module.autoAnswer)) {
        } else if (sub == QLatin1String("status") && w.size() == 4) {
            const int c = SimScriptModule::command(w[2]);
            quint32 v = 0;
            // The command may be given by name or by number; 0 means unknown.
            if (!c || !parseWord(w[3], v))
                return fail(QStringLiteral("unknown command '%1' or bad value").arg(w[2]));
            m_module.setStatus(c, v);
        } else if ((sub == QLatin1String("answer") || sub == QLatin1String("raw")) && w.size() == 3) {
            QByteArray rec;
            if (sub == QLatin1String("raw")) {
                rec = QByteArray::fromHex(w[2].toLatin1());
            } else if (const int c = SimScriptModule::command(w[2])) {
                rec = m_module.answer(c);
            }
            // A raw record must be exactly 10 bytes. A named command is answered with its stored
            // status.
            if (rec.size() != SimScriptModule::kRecordSize)
                return fail(QStringLiteral("an answer is one known command or 10 bytes in hexadecimal"));
            // The response area exists only once a client has created it.
            if (!writeArea(response, 0, rec))
                return fail(QStringLiteral("the response area does not exist yet"));
            areaChanged(response);
        } else {
            return fail(QStringLiteral("unknown module command"));
        }
    } else if (cmd == QLatin1String("fsuipc") && w.size() >= 2) {
        QString text;
        // The words after "fsuipc" go to the store; its error text becomes this command's error.
        if (!m_fsuipc.control(w.mid(1), text))
            return fail(text);
        if (!text.isEmpty())
            lines << text;
    } else if (cmd == QLatin1String("status")) {
        lines << QStringLiteral("application %1").arg(m_appName)
              << QStringLiteral("accepting %1").arg(m_accepting ? 1 : 0)
              << QStringLiteral("paused %1").arg(m_paused ? 1 : 0)
              << QStringLiteral("sim %1").arg(m_simRunning ? 1 : 0)
              << QStringLiteral("frame %1 %2").arg(shortest(m_frameRate), shortest(m_simRate))
              << QStringLiteral("sessions %1 open, %2 opened").arg(openSessionCount()).arg(m_sessionsOpened)
              << QStringLiteral("module %1").arg(m_module.present ? QStringLiteral("present") : QStringLiteral("absent"))
              << QStringLiteral("flightload %1").arg(m_lastFlightLoad)
              << m_fsuipc.statusLine();
    } else if (cmd == QLatin1String("quit")) {
        // Every open session is sent a quit message. SimServer sees the flag and waits for the
        // sessions to close.
        m_quitRequested = true;
        for (Session &s : m_sessions) {
            if (s.open) {
                const Recv q{sizeof(Recv), 1, RECV_ID_QUIT};
                queue(s, QByteArray(reinterpret_cast<const char *>(&q), sizeof q));
            }
        }
    } else {
        // The failure message echoes all the words joined with spaces.
        return fail(QStringLiteral("unknown or incomplete command '%1' (try: simctl help)").arg(w.join(QLatin1Char(' '))));
    }
    out = lines.join(QLatin1Char('\n'));
    return true;
}
