#pragma once

#include "plugin/xplane/XpInstructorRecords.h"
#include "plugin/xplane/XplmApi.h"

#include <QString>

#include <atomic>

class Logger;

// The keeper of the instructor-station records (date and time, position,
// weather, fuel, payload, simulation) and of the pass counters. Getters and
// setters run on the plug-in's connection threads and never call X-Plane: a
// getter returns the copy fetched at the last refresh and asks for a new one, a
// setter leaves a record for the next apply. The flight-loop pass (process),
// on X-Plane's thread, does the X-Plane work.
class XpInstructorManager
{
public:
    using Record = XpInstructor::Record;

    // Made on first use, on X-Plane's thread at the first enable; never freed.
    static XpInstructorManager *instance();

    // The pass counters; asks for nothing.
    void getState(quint8 *out);
    // The record's size of bytes: its copy of the last refresh, with the refresh
    // request set; a refresh follows in the next pass.
    void get(Record record, quint8 *out);
    // The record's size of bytes, kept as written until the next write; carried
    // into X-Plane by the next pass when it has the apply request set.
    void set(Record record, const quint8 *in);

    void getDateTime(quint8 *out) { get(XpInstructor::DateTime, out); }
    void getPosition(quint8 *out) { get(XpInstructor::Position, out); }
    void getWeather(quint8 *out) { get(XpInstructor::Weather, out); }
    void getFuel(quint8 *out) { get(XpInstructor::Fuel, out); }
    void getPayload(quint8 *out) { get(XpInstructor::Payload, out); }
    void getSimulation(quint8 *out) { get(XpInstructor::Simulation, out); }
    void setDateTime(const quint8 *in) { set(XpInstructor::DateTime, in); }
    void setPosition(const quint8 *in) { set(XpInstructor::Position, in); }
    void setWeather(const quint8 *in) { set(XpInstructor::Weather, in); }
    void setFuel(const quint8 *in) { set(XpInstructor::Fuel, in); }
    void setPayload(const quint8 *in) { set(XpInstructor::Payload, in); }
    void setSimulation(const quint8 *in) { set(XpInstructor::Simulation, in); }

    // The flight-loop pass, on X-Plane's thread: nothing unless a getter or a
    // setter ran since the last one.
    void process();

    const QString name = QStringLiteral("Velmora/Manager/Manager");

private:
    XpInstructorManager();

    // X-Plane's handles of one step, looked up on its first run and kept, null
    // ones too: X-Plane's accessors take a null handle harmlessly.
    template <int N>
    struct Handles
    {
        const char *const *names;
        XPLMDataRef at[N] = {};
        bool looked = false;
        void resolve();
    };
    struct Command
    {
        const char *name;
        XPLMCommandRef handle = nullptr;
        bool looked = false;
        XPLMCommandRef resolve();
    };
    struct WeatherHandles
    {
        XPLMDataRef layer[10][3] = {};  // by the layer names' order, then layer
        XPLMDataRef rain = nullptr, barometer = nullptr, visibility = nullptr, temperature = nullptr;
        bool looked = false;
        void resolve();
    };

    quint8 *out(Record record) { return m_out[record]; }
    quint8 *in(Record record) { return m_in[record]; }
    bool requested(quint8 *copy, Record record, quint8 flag);
    void count(int counter) { ++m_counters[counter]; }
    void sealCrc(Record record, quint8 *copy);

    void refreshDateTime();
    void applyDateTime();
    void refreshPosition();
    void applyPosition();
    void refreshWeather();
    void applyWeather();
    void refreshFuel();
    void applyFuel();
    void refreshPayload();
    void applyPayload();
    void refreshSimulation();
    void applySimulation();

    Logger *m_logger;
    std::atomic<bool> m_pending{false};
    quint32 m_counters[XpInstructor::CounterCount] = {};
    quint8 m_out[XpInstructor::RecordCount][XpInstructor::LargestRecord] = {};
    quint8 m_in[XpInstructor::RecordCount][XpInstructor::LargestRecord] = {};

    Handles<5> m_dateTimeRefresh;
    Handles<6> m_dateTimeApply;
    Handles<9> m_positionRefresh;
    Handles<5> m_positionApply;
    Command m_pauseOn{"sim/operation/pause_on"};
    WeatherHandles m_weatherRefresh;
    WeatherHandles m_weatherApply;
    Handles<4> m_fuelRefresh;
    Handles<4> m_fuelApply;
    Handles<2> m_simulationRefresh;
    Handles<1> m_simulationApply;
    Command m_freezeToggle{"sim/operation/freeze_toggle"};
};
