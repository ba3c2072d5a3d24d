/*
 * Runs the SimConnect link on its own thread as a step machine: wait, open, define, dispatch,
 * close, quit. It also keeps registries of variables and key events that clients add by name and
 * then use by id. One process-wide mutex guards the registries, cached values, script state and
 * every library call; the info strings have their own lock. Records added outside Running are
 * registered at the next Define. Values arrive asynchronously: getters return the cached value and
 * ask for another, and the 6 Hz event refreshes every defined variable.
 */
#include "plugin/simconnect/FsSimConnectManager.h"

#include "common/Logger.h"
#include "common/SafeText.h"
#include "platform/MessageBoxConsole.h"
#include "platform/ProcessWatch.h"
#include "platform/TestHooks.h"
#include "plugin/simconnect/PluginBuild.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QMutexLocker>

#include <cstring>

using namespace SimConnect;

namespace FsSimConnect {

namespace {

// Pause before each open attempt, passed through TestHooks::scaledWait as the watch period is.
constexpr int OpenWaitMs = 5000;
constexpr int WatchPeriodMs = 3000;
constexpr int DropLogPeriodMs = 10000;
// Caps one Dispatch turn so a flood of messages cannot hold the mutex indefinitely; the rest are
// read on later turns.
constexpr int MaxMessagesPerTurn = 1000;
// Ids are u16 on the wire and are never reused (registries fed by clients).
constexpr size_t MaxRecords = 65535;
// 64 MiB cap on the bytes of all variable values together; addVar refuses a new variable that
// would pass it.
constexpr quint64 MaxValueBytes = 64u << 20;

// Value types of the variable protocol, by SimConnect data type 0..16.
constexpr quint8 valueTypes[17] = {0, 5, 7, 9, 10, 11, 11, 11, 11, 11, 11, 11, 12, 12, 12, 12, 12};

// These ids double as the client event ids subscribed in Define, where id n gets
// systemEventNames[n], so both lists must keep the same order.
enum SystemEvent : DWORD { EventSim = 0, EventSimStart = 1, EventSimStop = 2, EventPause = 3, Event6Hz = 4, EventFrame = 5 };
const char *const systemEventNames[] = {"Sim", "SimStart", "SimStop", "Pause", "6Hz", "Frame"};

// A variable's identity is name, units, type and size together, so the same name with other units
// is a separate record. For example, "SIM ON GROUND" with "Bool", INT32 and size 0 gives "SIM ON
// GROUND_Bool_1_0".
QByteArray varKey(const SimVarRecord &r)
{
    char key[256];
    snprintfSafe(key, sizeof key, "%s_%s_%d_%d", r.name, r.units, int(r.dataType), int(r.size));
    return QByteArray(key);
}

// The four numbers are joined with dots, for example 11, 0, 62651 and 3 give "11.0.62651.3".
QString versionText(DWORD a, DWORD b, DWORD c, DWORD d)
{
    char text[32];
    snprintfSafe(text, sizeof text, "%d.%d.%d.%d", int(a), int(b), int(c), int(d));
    return QString::fromLatin1(text);
}

} // namespace

QMutex &Manager::mutex()
{
    // A function-local static, so it exists before any caller uses it. Every library call and
    // registry access in this file runs with it held.
    static QMutex lock;
    return lock;
}

Manager *Manager::instance()
{
    // Created on first use and never deleted here, so the object stays valid for the link thread
    // until the process ends.
    static Manager *const manager = new Manager;
    return manager;
}

Manager::Manager()
    : m_logger(Logger::instance())
{
    m_logger->writeTrace("%s, create.", name);
    const PluginBuild &build = PluginBuild::current();
    // A simulatorCode of 4 through 9 selects the single-executable list to watch; any other code
    // selects the two-name list.
    const bool prepar3d = build.simulatorCode >= 4 && build.simulatorCode <= 9;
    m_simulatorExecutables = prepar3d ? QStringList{QStringLiteral("Prepar3D.exe")}
                                      : QStringList{QStringLiteral("FlightSimulator.exe"),
                                                    QStringLiteral("FlightSimulator2024.exe")};
    // The library is looked for in the working folder. If loading fails, all slots stay null, Open
    // fails on every try, and the thread keeps retrying.
    m_lib.load(QStringLiteral("."), QString::fromLatin1(build.libraryFile));

    // Index 0 of each registry is a placeholder, never defined, so real ids start at 1.
    auto placeholder = std::make_unique<SimVarRecord>();
    strncpySafe(placeholder->name, sizeof placeholder->name, "none");
    strncpySafe(placeholder->units, sizeof placeholder->units, "none");
    // Id 0 resolves like any record, but addVar returns null for id 0, so a request matching this
    // key never yields a usable record.
    m_varIndex.insert(varKey(*placeholder), 0);
    m_vars.push_back(std::move(placeholder));
    auto noEvent = std::make_unique<SimEventRecord>();
    strncpySafe(noEvent->name, sizeof noEvent->name, "none");
    m_eventIndex.insert(QByteArray(noEvent->name), 0);
    m_events.push_back(std::move(noEvent));

    // The built-in variables take ids 1 through 10 in this order, since only the placeholder
    // precedes them. addVar does nothing for an id cache already above 0.
    addVar(&idInitialPosition, "Initial Position", "", DATATYPE_INITPOSITION, 0);
    addVar(&idSimOnGround, "SIM ON GROUND", "Bool", DATATYPE_INT32, 0);
    addVar(&idPlaneLatitude, "PLANE LATITUDE", "Degrees", DATATYPE_FLOAT64, 0);
    addVar(&idPlaneLongitude, "PLANE LONGITUDE", "Degrees", DATATYPE_FLOAT64, 0);
    addVar(&idPlaneAltitude, "PLANE ALTITUDE", "Feet", DATATYPE_FLOAT64, 0);
    addVar(&idPlaneHeadingTrue, "PLANE HEADING DEGREES TRUE", "Degree", DATATYPE_FLOAT64, 0);
    addVar(&idAirspeedTrue, "AIRSPEED TRUE", "Knots", DATATYPE_FLOAT64, 0);
    addVar(&idPlanePitch, "PLANE PITCH DEGREES", "Degrees", DATATYPE_FLOAT64, 0);
    addVar(&idPlaneBank, "PLANE BANK DEGREES", "Degrees", DATATYPE_FLOAT64, 0);
    addVar(&idMagvar, "MAGVAR", "Degree", DATATYPE_FLOAT64, 0);
}

Manager::~Manager()
{
    m_logger->writeTrace("%s, destroy.", name);
}

void Manager::startLink()
{
    start(QThread::InheritPriority);
}

void Manager::stopLink()
{
    stop();
    // Blocks the caller until run() has returned.
    wait();
}

QString Manager::applicationName() const
{
    QMutexLocker locker(&m_infoLock);
    return m_appName;
}

QString Manager::applicationVersion() const
{
    QMutexLocker locker(&m_infoLock);
    return m_appVersion;
}

QString Manager::simConnectVersion() const
{
    QMutexLocker locker(&m_infoLock);
    return m_simConnectVersion;
}

// The open wait in slices, so that a stop does not sit out the whole wait.
void Manager::sleepOpen()
{
    // For example, with 5000 ms: up to 100 sleeps of 50 ms each, the last shortened to what
    // remains, with m_stop checked between them.
    const int total = TestHooks::scaledWait(OpenWaitMs);
    QElapsedTimer waited;
    waited.start();
    while (!m_stop && waited.elapsed() < total)
        QThread::msleep(quint32(qMin<qint64>(50, total - waited.elapsed())));
}

void Manager::run()
{
    m_logger->writeInfo("%s, is running.", name);
    // Reset on each run so the thread can be started again after an earlier stop.
    m_stop = false;
    m_step = Begin;
    for (;;) {
        // A stop goes straight to Quit from whatever step is current, without passing through the
        // Close step.
        if (m_stop)
            m_step = Quit;
        switch (m_step) {
        case Begin:
            m_logger->writeInfo("%s, begin.", name);
            m_step = Open;
            break;
        case Open: {
            sleepOpen();
            // The continue returns to the stop check at the top, which turns the step into Quit.
            if (m_stop)
                continue;
            m_linkState = Opening;
            HRESULT result;
            {
                // Only the library call holds the mutex; the open wait above does not, so clients
                // are never blocked by it.
                QMutexLocker locker(&mutex());
                result = m_lib.Open("VelmoraPlugin", nullptr, 0, nullptr, 0);
            }
            if (result == S_OK) {
                m_logger->writeInfo("%s, open.", name);
                m_step = Define;
                m_linkState = ISimulatorLink::Open;
                // The continue skips the 1 ms sleep so Define follows at once.
                continue;
            }
            // A failed open stays in Open and waits again before the next try.
            m_logger->writeTrace("%s, trying open.", name);
            break;
        }
        case Define: {
            // Held for the whole Define step, so no client adds or uses a record while the
            // registration runs.
            QMutexLocker locker(&mutex());
            m_logger->writeInfo("%s, define.", name);
            char menuText[64];
            snprintfSafe(menuText, sizeof menuText, "%s, v%s", PluginBuild::current().description, PluginBuild::Release);
            m_lib.MenuAddItem(menuText, MenuEventId, 0);
            // The menu event goes into notification group 0 at the lowest priority; its clicks
            // arrive as RECV_ID_EVENT with MenuEventId.
            m_lib.AddClientEventToNotificationGroup(0, MenuEventId, 0);
            m_lib.SetNotificationGroupPriority(0, GROUP_PRIORITY_LOWEST);
            // Subscribes client events 0 to 5 to the six system events; dispatchMessage tells them
            // apart by this id.
            for (DWORD id = EventSim; id <= EventFrame; ++id)
                m_lib.SubscribeToSystemEvent(id, systemEventNames[id]);
            registerDefinitions();
            // Dispatch tests m_session. The link state stays Open until a Pause event with data 0
            // reports it Running, and until then getters and setters refuse.
            m_session = true;
            m_step = Running;
            continue;
        }
        case Running:
            m_step = Dispatch;
            continue;
        case Dispatch: {
            bool showMenuBox = false;
            {
                QMutexLocker locker(&mutex());
                // A result other than S_OK ends the turn; a quit message clears m_session, which
                // also stops the loop.
                for (int n = 0; m_session && n < MaxMessagesPerTurn; ++n) {
                    Recv *message = nullptr;
                    DWORD size = 0;
                    if (m_lib.GetNextDispatch(&message, &size) != S_OK)
                        break;
                    if (!dispatchMessage(message, size))
                        m_session = false;
                }
                // Once per scaled WatchPeriodMs the watched executables are checked; when none
                // runs, the session ends even without a quit message.
                if (!m_watch.isValid() || m_watch.elapsed() > TestHooks::scaledWait(WatchPeriodMs)) {
                    m_watch.start();
                    if (!simulatorRunning())
                        m_session = false;
                }
                m_step = m_session ? Running : Close;
                // The flag is taken and cleared under the lock, so each click shows the box once.
                showMenuBox = m_menuClicked;
                m_menuClicked = false;
            }
            // Shown with no lock held: client requests and messages go on meanwhile.
            if (showMenuBox)
                MessageBoxConsole::information(QStringLiteral("Velmora Plugin"),
                                               QStringLiteral("This module is running externally."));
            break;
        }
        case Close: {
            m_linkState = Closing;
            m_logger->writeInfo("%s, close.", name);
            {
                QMutexLocker locker(&mutex());
                m_lib.Close();
            }
            m_step = Quit;
            // Closing the link also quits the application. The call is queued on the application
            // object because this thread is not its own.
            if (QCoreApplication *app = QCoreApplication::instance())
                QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
            break;
        }
        case Quit:
            m_logger->writeInfo("%s, quit.", name);
            return;
        }
        // Paces the loop with 1 ms between turns; steps that continue skip it.
        QThread::msleep(1);
    }
}

bool Manager::simulatorRunning() const
{
    return ProcessWatch::isRunning(m_simulatorExecutables);
}

void Manager::dropped(DWORD id, DWORD size)
{
    // Logs at most one dropped message per DropLogPeriodMs; any others in that window are dropped
    // without a log line.
    if (m_dropLog.isValid() && m_dropLog.elapsed() < DropLogPeriodMs)
        return;
    m_dropLog.start();
    m_logger->writeError("%s, malformed SimConnect message dropped (id %u, %u bytes).", name, unsigned(id),
                         unsigned(size));
}

// Every message is read inside the size the library reported, never by the
// sizes written in it.
bool Manager::dispatchMessage(const Recv *message, DWORD size)
{
    // Each struct is copied out instead of cast, so the buffer's alignment does not matter and a
    // short buffer is never read as a struct.
    Recv header{};
    if (!message || size < sizeof header) {
        dropped(0, size);
        // A malformed message never ends the session; only RECV_ID_QUIT returns false.
        return true;
    }
    std::memcpy(&header, message, sizeof header);
    const auto *bytes = reinterpret_cast<const quint8 *>(message);
    switch (header.id) {
    case RECV_ID_OPEN: {
        RecvOpen open;
        if (size < sizeof open) {
            dropped(header.id, size);
            return true;
        }
        std::memcpy(&open, bytes, sizeof open);
        char appName[32];
        // Copies at most 31 bytes, up to the first NUL inside the field, so an unterminated name
        // still gives a terminated string.
        const size_t length = qMin(strnlen(open.applicationName, sizeof open.applicationName), sizeof appName - 1);
        std::memcpy(appName, open.applicationName, length);
        appName[length] = '\0';
        // Guarded by m_infoLock rather than the main mutex, so the three info getters never wait
        // for dispatch.
        QMutexLocker locker(&m_infoLock);
        m_appName = QString::fromLocal8Bit(appName);
        m_appVersion = versionText(open.applicationVersionMajor, open.applicationVersionMinor,
                                   open.applicationBuildMajor, open.applicationBuildMinor);
        m_simConnectVersion = versionText(open.simConnectVersionMajor, open.simConnectVersionMinor,
                                          open.simConnectBuildMajor, open.simConnectBuildMinor);
        return true;
    }
    case RECV_ID_QUIT:
        return false;
    case RECV_ID_EVENT: {
        RecvEvent event;
        if (size < sizeof event) {
            dropped(header.id, size);
            return true;
        }
        std::memcpy(&event, bytes, sizeof event);
        switch (event.eventId) {
        case EventSim:
            // Data 0 clears the paused flag. Data 0 or 1 clears the outstanding marks, so
            // refreshAll and findVar send new requests instead of waiting on earlier ones.
            if (event.data == 0)
                m_paused = 0;
            if (event.data == 0 || event.data == 1)
                clearMarks();
            break;
        case EventPause:
            // Only a Pause event with data 0 makes the link Running; other data values leave the
            // state unchanged.
            if (event.data == 0) {
                m_linkState = Running;
                m_paused = 0;
            } else if (event.data == 1) {
                m_linkState = Paused;
                m_paused = 1;
            }
            break;
        case Event6Hz:
            // Refreshes are sent only while Running, so a paused link sends no data requests.
            if (m_linkState == Running)
                refreshAll();
            break;
        case MenuEventId:
            m_menuClicked = true;
            break;
        default:
            break;
        }
        return true;
    }
    case RECV_ID_EVENT_FRAME: {
        RecvEventFrame frame;
        if (size < sizeof frame) {
            dropped(header.id, size);
            return true;
        }
        std::memcpy(&frame, bytes, sizeof frame);
        m_frameRate = frame.frameRate;
        m_simulationRate = frame.simSpeed;
        return true;
    }
    case RECV_ID_SIMOBJECT_DATA_BYTYPE:
    case RECV_ID_CLIENT_DATA: {
        RecvObjectData head;
        // Only the fixed header is checked here. The payload is whatever lies between the header
        // and the reported size.
        if (size < kObjectDataHeaderSize) {
            dropped(header.id, size);
            return true;
        }
        std::memcpy(&head, bytes, kObjectDataHeaderSize);
        const quint8 *data = bytes + kObjectDataHeaderSize;
        const quint32 available = size - kObjectDataHeaderSize;
        // Client data is used only when it answers the script request, and object data only when
        // it answers a refresh or read-back; other request ids are ignored.
        if (header.id == RECV_ID_CLIENT_DATA) {
            if (head.requestId == RequestScript)
                scriptAnswer(data, available);
        } else if (head.requestId == RequestRefresh || head.requestId == RequestReadBack) {
            objectData(head, data, available);
        }
        return true;
    }
    default:
        return true;
    }
}

void Manager::objectData(const RecvObjectData &head, const quint8 *data, quint32 available)
{
    // Define ids were sent as id + DefineIdOffset. After removing the offset, anything outside
    // 1..size-1, the placeholder included, is ignored.
    if (head.defineId < DefineIdOffset + 1 || head.defineId - DefineIdOffset >= m_vars.size())
        return;
    SimVarRecord &var = *m_vars[head.defineId - DefineIdOffset];
    if (!var.defined)
        return;
    const bool readBack = head.requestId == RequestReadBack;
    (readBack ? var.readBackOutstanding : var.refreshOutstanding) = 0;
    if (var.size) {
        // A string may come shorter than its buffer; a fixed-size value may not.
        if (available < var.size && var.dataType != DATATYPE_STRINGV) {
            dropped(RECV_ID_SIMOBJECT_DATA_BYTYPE, available + kObjectDataHeaderSize);
            return;
        }
        // For example, a 256-byte STRINGV value answered with 10 bytes copies those 10 and zeroes
        // the remaining 246.
        const quint32 copied = qMin<quint32>(available, var.size);
        std::memcpy(var.value.get(), data, copied);
        std::memset(var.value.get() + copied, 0, var.size - copied);
    }
    // This completes setVarByToggle. When the value read back differs from the wanted one, the
    // toggle event is sent once; no new read-back follows until the next setVarByToggle.
    if (readBack && var.toggleEvent) {
        quint64 current = 0;
        // At most the first 8 bytes are compared, in host byte order; a value of size 0 compares
        // as 0.
        std::memcpy(&current, var.value.get(), qMin<size_t>(var.size, sizeof current));
        if (current != var.wanted)
            transmit(*var.toggleEvent, 0);
    }
}

void Manager::scriptAnswer(const quint8 *data, quint32 available)
{
    // The answer record is read as command in bytes 0-1 and result in bytes 6-9, the same command
    // position the requests use.
    if (available < FsscriptTable::RecordSize) {
        dropped(RECV_ID_CLIENT_DATA, available + kObjectDataHeaderSize);
        return;
    }
    quint16 command = 0;
    quint32 result = 0;
    std::memcpy(&command, data, 2);
    std::memcpy(&result, data + 6, 4);
    // Answers for unknown or non-readable commands are ignored. A readable one clears its pending
    // flag and stores the result for the next fsscript_get.
    if (command < FsscriptTable::First || command > FsscriptTable::Last || !FsscriptTable::isReadable(command))
        return;
    m_scriptPending[command] = 0;
    m_scriptValue[command] = result;
}

void Manager::clearMarks()
{
    for (auto &var : m_vars) {
        var->refreshOutstanding = 0;
        var->readBackOutstanding = 0;
    }
}

void Manager::refreshAll()
{
    for (auto &var : m_vars) {
        // Skips the placeholder, undefined records and records still awaiting an answer, so each
        // variable has at most one refresh in flight.
        if (var->id == 0 || !var->defined || var->refreshOutstanding)
            continue;
        var->refreshOutstanding = 1;
        m_lib.RequestDataOnSimObjectType(RequestRefresh, var->id + DefineIdOffset, 0, SIMOBJECT_TYPE_USER);
    }
}

void Manager::registerDefinitions()
{
    m_logger->writeInfo("Register Variables . . .");
    for (auto &var : m_vars) {
        if (var->id == 0)
            continue;
        // The define id is the record id plus DefineIdOffset, the offset objectData removes again.
        const HRESULT result = m_lib.AddToDataDefinition(var->id + DefineIdOffset, var->name, var->units,
                                                         var->dataType, 0.0f, UNUSED);
        // Any negative result counts as failure. The record stays undefined, so findVar returns
        // null for it.
        if (result < 0) {
            m_logger->writeError("%s up var %d, %s, %s, %d", name, int(var->id), var->name, var->units,
                                 int(var->dataType));
        } else {
            var->defined = 1;
            m_logger->writeDebug("%s up var %d, %s, %s, %d", name, int(var->id), var->name, var->units,
                                 int(var->dataType));
        }
        // Cleared so the first refresh of the session is sent even if one was pending before.
        var->refreshOutstanding = 0;
    }
    m_logger->writeInfo("Register Key Events . . .");
    for (auto &event : m_events) {
        if (event->id == 0)
            continue;
        // Event ids are offset by EventIdOffset here, as in transmit.
        if (m_lib.MapClientEventToSimEvent(event->id + EventIdOffset, event->name) < 0) {
            m_logger->writeError("%s up event %d, %s", name, int(event->id), event->name);
        } else {
            event->mapped = 1;
            m_logger->writeDebug("%s up event %d, %s", name, int(event->id), event->name);
        }
    }
    // Opened last, still under the mutex that Define holds.
    openScriptChannel();
}

void Manager::openScriptChannel()
{
    m_logger->writeInfo("Register FsScript Request, Client");
    // Data id 2 carries requests and id 3 carries answers. Each area uses its own number as its
    // define id, with RecordSize-byte records.
    m_lib.MapClientDataNameToID("velmora.fsscript.request", 2);
    m_lib.AddToClientDataDefinition(2, CLIENTDATAOFFSET_AUTO, FsscriptTable::RecordSize, 0.0f, 0);
    m_logger->writeInfo("Register FsScript Response, Client");
    m_lib.MapClientDataNameToID("velmora.fsscript.response", 3);
    m_lib.AddToClientDataDefinition(3, CLIENTDATAOFFSET_AUTO, FsscriptTable::RecordSize, 0.0f, 0);
    m_lib.CreateClientData(3, FsscriptTable::RecordSize, 0);
    // Asks for the response area each time it is set, so every answer arrives as
    // RECV_ID_CLIENT_DATA under RequestScript.
    m_lib.RequestClientData(3, RequestScript, 3, CLIENT_DATA_PERIOD_ON_SET, 0, 0, 0, 0);
    // A new session starts with no pending command and every cached answer at 0.
    std::memset(m_scriptPending, 0, sizeof m_scriptPending);
    std::memset(m_scriptValue, 0, sizeof m_scriptValue);
}

SimVarRecord *Manager::addVar(int *idCache, const char *varName, const char *units, DWORD dataType, quint16 size)
{
    // A cache already above 0 returns null without a lookup, so each caller registers a variable
    // only once through its cache.
    if (!idCache || *idCache > 0)
        return nullptr;
    QMutexLocker locker(&mutex());
    *idCache = 0;
    auto record = std::make_unique<SimVarRecord>();
    strncpySafe(record->name, sizeof record->name, varName);
    strncpySafe(record->units, sizeof record->units, units);
    record->dataType = dataType;
    record->size = size;
    const QByteArray key = varKey(*record);
    // The key uses the size as asked, before it is replaced by the computed value size below.
    int id = m_varIndex.value(key, -1);
    if (id < 0) {
        // STRINGV keeps the asked size, types up to XYZ take dataTypeSize whatever size was asked,
        // and any other type gets no storage.
        const quint16 valueSize = dataType == DATATYPE_STRINGV ? size
                                  : dataType <= DATATYPE_XYZ ? quint16(dataTypeSize(dataType)) : 0;
        // Both limits refuse only new records; an existing key is still returned when the registry
        // is full.
        if (m_vars.size() >= MaxRecords || m_valueBytes + valueSize > MaxValueBytes)
            return nullptr;
        // The new id is the current count, so ids are dense, start after the placeholder and are
        // never reused.
        id = int(m_vars.size());
        record->id = quint16(id);
        record->valueType = dataType <= DATATYPE_XYZ ? valueTypes[dataType] : 0;
        record->size = valueSize;
        if (valueSize)
            record->value.reset(new quint8[valueSize]());
        m_valueBytes += valueSize;
        SimVarRecord &added = *record;
        m_vars.push_back(std::move(record));
        m_varIndex.insert(key, id);
        // While Running the definition is added at once; otherwise it waits for the next Define,
        // which registers every record.
        if (m_linkState == Running
            && m_lib.AddToDataDefinition(added.id + DefineIdOffset, added.name, added.units, added.dataType, 0.0f,
                                         UNUSED) == S_OK) {
            added.defined = 1;
            m_logger->writeDebug("%s set var %d, %s, %s, %d", name, id, added.name, added.units, int(added.dataType));
        }
    }
    *idCache = id;
    // An existing key also returns its record, so equal requests from several callers share one id
    // and one value buffer.
    return id > 0 ? m_vars[size_t(id)].get() : nullptr;
}

SimEventRecord *Manager::addEvent(int *idCache, const char *eventName)
{
    if (!idCache || *idCache > 0)
        return nullptr;
    QMutexLocker locker(&mutex());
    *idCache = 0;
    char cut[128];
    // The key is the name as it fits into the 128-byte buffer, so names alike up to that length
    // share one event.
    strncpySafe(cut, sizeof cut, eventName);
    int id = m_eventIndex.value(QByteArray(cut), -1);
    if (id < 0) {
        if (m_events.size() >= MaxRecords)
            return nullptr;
        auto record = std::make_unique<SimEventRecord>();
        id = int(m_events.size());
        record->id = quint16(id);
        std::memcpy(record->name, cut, sizeof cut);
        SimEventRecord &added = *record;
        m_events.push_back(std::move(record));
        m_eventIndex.insert(QByteArray(cut), id);
        if (m_linkState == Running && m_lib.MapClientEventToSimEvent(added.id + EventIdOffset, added.name) == S_OK) {
            added.mapped = 1;
            m_logger->writeDebug("%s set event %d, %s", name, id, added.name);
        }
    }
    *idCache = id;
    // As with variables, id 0 is never handed out as a record.
    return id > 0 ? m_events[size_t(id)].get() : nullptr;
}

SimVarRecord *Manager::varAt(quint16 id)
{
    QMutexLocker locker(&mutex());
    // Id 0 returns the placeholder. Records are held by unique_ptr and never removed here, so the
    // pointer stays valid after the lock is released.
    return id < m_vars.size() ? m_vars[id].get() : nullptr;
}

SimEventRecord *Manager::eventAt(quint16 id)
{
    QMutexLocker locker(&mutex());
    return id < m_events.size() ? m_events[id].get() : nullptr;
}

SimVarRecord *Manager::findVar(int id, bool refresh)
{
    // The caller must hold the mutex. Null unless the link is Running, the id is in range and the
    // record was defined.
    if (m_linkState != Running || id < 0 || size_t(id) >= m_vars.size())
        return nullptr;
    SimVarRecord *var = m_vars[size_t(id)].get();
    if (!var->defined)
        return nullptr;
    // A refresh is requested at most once while an answer is outstanding; repeated reads in
    // between reuse the cached value.
    if (refresh && !var->refreshOutstanding) {
        var->refreshOutstanding = 1;
        m_lib.RequestDataOnSimObjectType(RequestRefresh, var->id + DefineIdOffset, 0, SIMOBJECT_TYPE_USER);
    }
    return var;
}

bool Manager::getData(int id, void *out)
{
    QMutexLocker locker(&mutex());
    const SimVarRecord *var = findVar(id, true);
    // Only records whose value type is 12, which the table gives to data types 12 through 16, are
    // copied, all var->size bytes. out must hold that many bytes.
    if (!var || var->valueType != 12 || !out)
        return false;
    std::memcpy(out, var->value.get(), var->size);
    return true;
}

const void *Manager::getValuePointer(int id)
{
    QMutexLocker locker(&mutex());
    const SimVarRecord *var = findVar(id, true);
    // Returns the cached buffer itself, which later answers overwrite in place; null for an
    // unknown or undefined record.
    return var ? var->value.get() : nullptr;
}

bool Manager::copyValue(int id, void *out, quint16 size)
{
    QMutexLocker locker(&mutex());
    const SimVarRecord *var = findVar(id, true);
    // The size must match exactly; for example, asking 4 bytes of an 8-byte value fails and copies
    // nothing.
    if (!var || !var->value || var->size != size)
        return false;
    std::memcpy(out, var->value.get(), size);
    return true;
}

double Manager::getDouble(int id)
{
    QMutexLocker locker(&mutex());
    const SimVarRecord *var = findVar(id, true);
    double v = 0.0;
    // Returns 0 unless the record was added as FLOAT64. The value is the last one cached, and this
    // read asks for a new one.
    if (var && var->dataType == DATATYPE_FLOAT64 && var->valueType == 10)
        std::memcpy(&v, var->value.get(), sizeof v);
    return v;
}

float Manager::getFloat(int id)
{
    QMutexLocker locker(&mutex());
    const SimVarRecord *var = findVar(id, true);
    float v = 0.0f;
    // As with the other getters, a type mismatch gives 0 rather than a conversion.
    if (var && var->dataType == DATATYPE_FLOAT32 && var->valueType == 9)
        std::memcpy(&v, var->value.get(), sizeof v);
    return v;
}

qint32 Manager::getInt32(int id)
{
    QMutexLocker locker(&mutex());
    const SimVarRecord *var = findVar(id, true);
    qint32 v = 0;
    if (var && var->dataType == DATATYPE_INT32 && var->valueType == 5)
        std::memcpy(&v, var->value.get(), sizeof v);
    return v;
}

qint64 Manager::getInt64(int id)
{
    QMutexLocker locker(&mutex());
    const SimVarRecord *var = findVar(id, true);
    qint64 v = 0;
    if (var && var->dataType == DATATYPE_INT64 && var->valueType == 7)
        std::memcpy(&v, var->value.get(), sizeof v);
    return v;
}

QString Manager::getString(int id)
{
    QMutexLocker locker(&mutex());
    const SimVarRecord *var = findVar(id, true);
    if (!var || var->valueType != 11 || !var->value)
        return QString();
    const char *text = reinterpret_cast<const char *>(var->value.get());
    // Stops at the first NUL, or at var->size when the buffer holds none.
    return QString::fromLocal8Bit(text, int(strnlen(text, var->size)));
}

void Manager::setVar(int id, const quint8 *bytes)
{
    QMutexLocker locker(&mutex());
    SimVarRecord *var = findVar(id, true);
    // bytes must hold var->size bytes, which are sent as the variable's whole value.
    if (var && var->size && bytes)
        m_lib.SetDataOnSimObject(var->id + DefineIdOffset, OBJECT_ID_USER, 0, 0, var->size,
                                 const_cast<quint8 *>(bytes));
}

void Manager::setDouble(int id, double value)
{
    QMutexLocker locker(&mutex());
    // No refresh is requested; the cached value changes only when a later refresh answers.
    SimVarRecord *var = findVar(id, false);
    if (var && var->dataType == DATATYPE_FLOAT64 && var->valueType == 10)
        m_lib.SetDataOnSimObject(var->id + DefineIdOffset, OBJECT_ID_USER, 0, 0, sizeof value, &value);
}

void Manager::setInt32(int id, quint32 value)
{
    QMutexLocker locker(&mutex());
    SimVarRecord *var = findVar(id, false);
    if (var && var->dataType == DATATYPE_INT32 && var->valueType == 5)
        m_lib.SetDataOnSimObject(var->id + DefineIdOffset, OBJECT_ID_USER, 0, 0, sizeof value, &value);
}

void Manager::setVarByToggle(int varId, int eventId, quint8 wanted)
{
    QMutexLocker locker(&mutex());
    // Both ids must be in range; the records are checked for defined and mapped below.
    if (m_linkState != Running || varId < 0 || size_t(varId) >= m_vars.size() || eventId < 0
        || size_t(eventId) >= m_events.size())
        return;
    SimVarRecord &var = *m_vars[size_t(varId)];
    SimEventRecord &event = *m_events[size_t(eventId)];
    if (!var.defined || !event.mapped)
        return;
    // A call made while a read-back is outstanding only updates the event and the wanted value,
    // which objectData then compares against.
    var.toggleEvent = &event;
    var.wanted = wanted;
    if (!var.readBackOutstanding) {
        var.readBackOutstanding = 1;
        m_lib.RequestDataOnSimObjectType(RequestReadBack, var.id + DefineIdOffset, 0, SIMOBJECT_TYPE_USER);
    }
}

void Manager::transmit(const SimEventRecord &event, quint32 data)
{
    // EVENT_FLAG_GROUPID_IS_PRIORITY makes the group argument a priority, so every event goes out
    // at the highest priority.
    m_lib.TransmitClientEvent(OBJECT_ID_USER, event.id + EventIdOffset, data, GROUP_PRIORITY_HIGHEST,
                              EVENT_FLAG_GROUPID_IS_PRIORITY);
}

void Manager::setEvent(int eventId, quint32 data)
{
    QMutexLocker locker(&mutex());
    if (m_linkState != Running || eventId < 0 || size_t(eventId) >= m_events.size())
        return;
    const SimEventRecord &event = *m_events[size_t(eventId)];
    if (!event.mapped)
        return;
    transmit(event, data);
    m_logger->writeDebug("setEvent '%s', %d", event.name, int(data));
}

void Manager::setEventEncoder(int decEventId, qint32 decData, int incEventId, qint32 incData, qint32 steps)
{
    QMutexLocker locker(&mutex());
    if (m_linkState != Running || steps == 0)
        return;
    const int eventId = steps < 0 ? decEventId : incEventId;
    // The sign of steps picks the event; data and count are absolute values. For example, steps -3
    // sends decEventId three times with |decData|.
    const qint64 data = qAbs(qint64(steps < 0 ? decData : incData));
    const qint64 count = qAbs(qint64(steps));
    if (eventId < 0 || size_t(eventId) >= m_events.size() || !m_events[size_t(eventId)]->mapped)
        return;
    const SimEventRecord &event = *m_events[size_t(eventId)];
    for (qint64 i = 0; i < count; ++i) {
        transmit(event, quint32(data));
        // Logs one line for each transmission.
        m_logger->writeDebug("setEventEncoder '%s', %lld, %lld", event.name, data, count);
    }
}

void Manager::flightLoad(const char *path)
{
    QMutexLocker locker(&mutex());
    // Ignored unless the link is Running.
    if (m_linkState == Running)
        m_lib.FlightLoad(path);
}

void Manager::fsscript_set(quint16 command, qint32 value)
{
    if (m_linkState != Running)
        return;
    QMutexLocker locker(&mutex());
    // Only writable rows are sent. The record holds the command in bytes 0-1 and the value in
    // bytes 2-5, with the rest zero.
    if (!FsscriptTable::isWritable(command))
        return;
    quint8 record[FsscriptTable::RecordSize] = {};
    std::memcpy(record, &command, 2);
    std::memcpy(record + 2, &value, 4);
    // The result is only logged; the caller learns nothing of success.
    const HRESULT result = m_lib.SetClientData(2, 2, 0, 0, sizeof record, record);
    m_logger->writeDebug("fsscript_set (%d) '%s', %d", int(result), FsscriptTable::name(command), int(value));
}

qint32 Manager::fsscript_get(quint16 command, qint32 argument)
{
    if (m_linkState != Running)
        return 0;
    QMutexLocker locker(&mutex());
    // One request per command at a time: while one is pending, 0 is returned and nothing is sent.
    if (!FsscriptTable::isReadable(command) || m_scriptPending[command])
        return 0;
    quint8 record[FsscriptTable::RecordSize] = {};
    std::memcpy(record, &command, 2);
    std::memcpy(record + 2, &argument, 4);
    // Marked pending before sending; scriptAnswer clears the mark when the answer for this command
    // arrives.
    m_scriptPending[command] = 1;
    m_lib.SetClientData(2, 2, 0, 0, sizeof record, record);
    // The answer comes later, so this returns the previous one, 0 before the first. For example,
    // the first call for a readable command sends and returns 0; a call after the answer arrives
    // returns it and sends again.
    return qint32(m_scriptValue[command]);
}

} // namespace FsSimConnect
