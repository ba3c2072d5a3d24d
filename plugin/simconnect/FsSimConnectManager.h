#pragma once

#include "plugin/core/ISimulatorLink.h"
#include "plugin/simconnect/FsSimConnectFsscriptTable.h"
#include "plugin/simconnect/FsSimConnectLib.h"
#include "plugin/simconnect/FsSimConnectRecords.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <memory>
#include <vector>

class Logger;

namespace FsSimConnect {

// The plug-in's one link to the simulator: a thread that opens a SimConnect
// session (retrying every 5 s), declares what the plug-in needs, drains the
// simulator's messages and watches its process until it goes away, then ends
// the program. Its mutex serialises every SimConnect call of the process and
// guards the variable and event registries and the script channel.
class Manager : public QThread, public ISimulatorLink
{
    Q_OBJECT

public:
    enum Step : quint32 { Begin = 0, Open = 1, Define = 2, Running = 3, Dispatch = 4, Close = 5, Quit = 6 };

    // Data-definition id = variable id + 4; client-event id = event id + 7.
    static constexpr SimConnect::DWORD DefineIdOffset = 4;
    static constexpr SimConnect::DWORD EventIdOffset = 7;
    static constexpr SimConnect::DWORD MenuEventId = 6;
    static constexpr SimConnect::DWORD RequestRefresh = 0;
    static constexpr SimConnect::DWORD RequestReadBack = 1;
    static constexpr SimConnect::DWORD RequestScript = 3;

    static Manager *instance();
    static QMutex &mutex();

    // ISimulatorLink: read by the variable server without the mutex.
    int linkState() const override { return m_linkState.load(); }
    void startLink() override;
    void stopLink() override;
    void stop() { m_stop = true; }

    quint8 paused() const { return m_paused.load(); }
    QString applicationName() const;
    QString applicationVersion() const;
    QString simConnectVersion() const;
    float frameRate() const { return m_frameRate.load(); }
    float simulationRate() const { return m_simulationRate.load(); }
    FsSimConnectLib &library() { return m_lib; }

    // Registries. An id cache belongs to the caller and is 0 until the first
    // registration; a cache above 0 makes these return null at once.
    SimVarRecord *addVar(int *idCache, const char *name, const char *units, SimConnect::DWORD dataType,
                         quint16 size);
    SimEventRecord *addEvent(int *idCache, const char *name);
    SimVarRecord *varAt(quint16 id);
    SimEventRecord *eventAt(quint16 id);

    // Values: the cache, and a fresh value asked for when none is on its way.
    bool getData(int id, void *out);
    const void *getValuePointer(int id);
    // Copies the cached value under the mutex (what providers use); false, and
    // nothing copied, when the variable is not defined or the link not running.
    bool copyValue(int id, void *out, quint16 size);
    double getDouble(int id);
    float getFloat(int id);
    qint32 getInt32(int id);
    qint64 getInt64(int id);
    QString getString(int id);

    void setVar(int id, const quint8 *bytes);
    void setDouble(int id, double value);
    void setInt32(int id, quint32 value);
    void setVarByToggle(int varId, int eventId, quint8 wanted);
    void setEvent(int eventId, quint32 data);
    void setEventEncoder(int decEventId, qint32 decData, int incEventId, qint32 incData, qint32 steps);
    void flightLoad(const char *path);

    // Script channel to the simulator-side module.
    void fsscript_set(quint16 command, qint32 value);
    qint32 fsscript_get(quint16 command, qint32 argument);

    // Ids of the variables registered at construction.
    int idInitialPosition = 0, idSimOnGround = 0, idPlaneLatitude = 0, idPlaneLongitude = 0, idPlaneAltitude = 0,
        idPlaneHeadingTrue = 0, idAirspeedTrue = 0, idPlanePitch = 0, idPlaneBank = 0, idMagvar = 0;

    const char *const name = "Velmora/SimConnect/Manager";

protected:
    void run() override;

private:
    Manager();
    ~Manager() override;

    bool dispatchMessage(const SimConnect::Recv *message, SimConnect::DWORD size);
    void registerDefinitions();
    void openScriptChannel();
    void refreshAll();
    void clearMarks();
    void objectData(const SimConnect::RecvObjectData &head, const quint8 *data, quint32 available);
    void scriptAnswer(const quint8 *data, quint32 available);
    SimVarRecord *findVar(int id, bool refresh);
    void transmit(const SimEventRecord &event, quint32 data);
    bool simulatorRunning() const;
    void dropped(SimConnect::DWORD id, SimConnect::DWORD size);
    void sleepOpen();

    Logger *m_logger;
    FsSimConnectLib m_lib;
    Step m_step = Begin;
    std::atomic<bool> m_stop{false};
    bool m_session = false;
    bool m_menuClicked = false;
    std::atomic<int> m_linkState{None};
    std::atomic<quint8> m_paused{0};
    mutable QMutex m_infoLock;    // the three texts; a leaf lock
    QString m_appName, m_appVersion, m_simConnectVersion;
    std::atomic<float> m_frameRate{0.0f};
    std::atomic<float> m_simulationRate{0.0f};
    QElapsedTimer m_watch;
    QElapsedTimer m_dropLog;
    QStringList m_simulatorExecutables;

    std::vector<std::unique_ptr<SimVarRecord>> m_vars;
    QHash<QByteArray, int> m_varIndex;
    std::vector<std::unique_ptr<SimEventRecord>> m_events;
    QHash<QByteArray, int> m_eventIndex;
    quint64 m_valueBytes = 0;

    quint8 m_scriptPending[FsscriptTable::RowCount] = {};
    quint32 m_scriptValue[FsscriptTable::RowCount] = {};
};

} // namespace FsSimConnect
