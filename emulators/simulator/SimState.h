#pragma once

#include "emulators/simulator/SimFsuipcStore.h"
#include "emulators/simulator/SimScriptModule.h"
#include "emulators/simulator/SimWire.h"
#include "plugin/simconnect/SimConnectTypes.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <deque>

// The simulated simulator: aircraft variables by name, the events clients
// transmitted, pause and simulation state, client-data areas with the
// script module, FSUIPC offsets, and one SimConnect session per client.
// It knows no sockets: the server feeds it calls and control commands.
class SimState
{
public:
    struct Reply {
        SimConnect::HRESULT result = SimConnect::S_OK;
        QByteArray payload;
    };

    explicit SimState(const QString &programName = QString());

    // A client connection: returns its session number.
    int connectSession();
    void disconnectSession(int session);
    Reply call(int session, SimWire::Reader &args, unsigned func);
    // A session opened with the push flag: its messages are sent as they come.
    bool pushesDispatch(int session) const;
    // The next message for the session, as GetNextDispatch takes it; false when none.
    bool takeDispatch(int session, QByteArray &message);

    // Periodic work of the simulator: the "6Hz" and "Frame" notifications.
    void tick();

    // A control command (words as typed after `simctl`). Returns false with
    // an error text in `out`, else true with the lines to print.
    bool control(const QStringList &words, QString &out);

    bool quitRequested() const { return m_quitRequested; }
    int openSessionCount() const;

    SimFsuipcStore &fsuipc() { return m_fsuipc; }

    void setVariable(const QString &name, const QString &value);
    QString variable(const QString &name) const;

private:
    struct Datum { QString name; QString units; SimConnect::DWORD type = 0; };
    struct ClientDef { SimConnect::DWORD offset = 0; SimConnect::DWORD size = 0; };
    struct ClientRequest { SimConnect::DWORD area = 0, request = 0, define = 0, period = 0; };
    struct Session {
        bool open = false;
        bool push = false;
        QHash<SimConnect::DWORD, QString> simEvents;      // client event id -> simulator event
        QHash<SimConnect::DWORD, QString> systemEvents;   // client event id -> system event
        QHash<SimConnect::DWORD, QList<Datum>> defines;
        QHash<SimConnect::DWORD, QString> areaNames;      // client-data id -> area name
        QHash<SimConnect::DWORD, ClientDef> clientDefs;
        QList<ClientRequest> clientRequests;
        QList<SimConnect::DWORD> menuEvents;
        std::deque<QByteArray> queue;
    };
    struct Var { QString value; QString units; };
    struct EventEntry { QString name; SimConnect::DWORD data; };

    Reply dispatch(Session &s, int id, SimWire::Reader &a, unsigned func, QString &args);
    void queue(Session &s, const QByteArray &message);
    bool takeDispatch(Session &s, QByteArray &message);
    QByteArray openMessage() const;
    QByteArray eventMessage(SimConnect::DWORD group, SimConnect::DWORD event, SimConnect::DWORD data) const;
    void notifySystem(const QString &systemEvent, SimConnect::DWORD data);
    QByteArray encodeDatum(const Datum &d) const;
    QString decodeDatum(const Datum &d, const QByteArray &bytes) const;
    void transmitted(const QString &name, SimConnect::DWORD data);
    bool writeArea(const QString &area, SimConnect::DWORD offset, const QByteArray &bytes);
    void areaChanged(const QString &area);
    void moduleRequest(const QByteArray &record);
    static QString key(const QString &name) { return name.trimmed().toUpper(); }

    QString m_appName;
    bool m_accepting = true;
    bool m_paused = false;
    bool m_simRunning = true;
    bool m_quitRequested = false;
    float m_frameRate = 30.0f;
    float m_simRate = 1.0f;
    QString m_lastFlightLoad;
    int m_nextSession = 1;
    int m_sessionsOpened = 0;
    QMap<int, Session> m_sessions;
    QMap<QString, Var> m_vars;
    QList<EventEntry> m_events;
    QStringList m_calls;
    QStringList m_setData;
    QHash<QString, SimConnect::HRESULT> m_failures;   // function name -> forced result
    QStringList m_refused;                            // names that definitions and maps refuse
    std::deque<QByteArray> m_injected;                // raw messages for the next dispatches
    QMap<QString, QByteArray> m_areas;
    SimScriptModule m_module;
    SimFsuipcStore m_fsuipc;
};
