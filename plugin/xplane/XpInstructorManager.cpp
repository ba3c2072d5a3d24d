/*
 * Moves instructor records between client threads and X-Plane. Each record type has an out copy,
 * rebuilt from X-Plane for clients to read, and an in copy that clients overwrite with values and
 * apply flags; both copies and the counters share one mutex. get, for records other than State,
 * marks a refresh request, and set replaces the in copy; each raises an atomic pending flag.
 * process clears that flag and, under the lock, runs each area's refresh, which rebuilds the out
 * copy and seals its CRC, then its apply, which writes the selected fields into X-Plane.
 */
#include "plugin/xplane/XpInstructorManager.h"

#include "common/Logger.h"
#include "common/SafeText.h"

#include <QMutex>
#include <QMutexLocker>

#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

using namespace XpInstructor;

namespace {

// Guards every record copy and the counters.
QBasicMutex instructorMutex;

// Counters of the state record, by step.
enum Counter : int {
    // Order matters: getState writes counter i at byte i*4, so DateTimeRefreshes lands at byte 0
    // and SimulationApplies at byte 44.
    DateTimeRefreshes, DateTimeApplies, PositionRefreshes, PositionApplies, WeatherRefreshes, WeatherApplies,
    FuelRefreshes, FuelApplies, PayloadRefreshes, PayloadApplies, SimulationRefreshes, SimulationApplies
};

// A value from X-Plane or a client into an integer field: NaN and infinities
// leave the field as it is, anything else is limited to the int32 range.
bool toInt32(double value, qint32 &field)
{
    // NaN is refused before the comparisons below, which would all be false for it.
    if (!std::isfinite(value))
        return false;
    constexpr double low = std::numeric_limits<qint32>::min(), high = std::numeric_limits<qint32>::max();
    // 3e9 stores 2147483647 and -3e9 stores -2147483648.
    field = qint32(value < low ? low : value > high ? high : value);
    return true;
}
qint32 truncated(double value)
{
    qint32 field = 0;
    // -2.9 gives -2; NaN or infinity gives 0, because field starts at 0 and stays when toInt32
    // refuses.
    toInt32(std::trunc(value), field);
    return field;
}
// To the nearest integer, halves away from zero.
qint32 rounded(double value)
{
    qint32 field = 0;
    // 2.5 gives 3 and -2.5 gives -3.
    toInt32(std::round(value), field);
    return field;
}

// Integer percentages (or degrees) to the record's classes; anything else 0.
struct ClassRange
{
    int from, to, value;
};
// QuarterClasses turns 50 into 2 and 51 into 3; RainCodes gives 1 only for exactly 0.
constexpr ClassRange QuarterClasses[] = {{2, 25, 1}, {26, 50, 2}, {51, 75, 3}, {76, 100, 4}};
constexpr ClassRange RainCodes[] = {{0, 0, 1}, {2, 25, 2}, {26, 50, 3}, {51, 75, 4}, {76, 100, 5}};
constexpr ClassRange ShearClasses[] = {{1, 30, 1}, {31, 60, 2}, {61, 90, 3}};

// Ranges are inclusive and checked in order; a value in none of them, such as 1 for QuarterClasses
// or for RainCodes, gives 0.
template <size_t N>
quint8 classOf(const ClassRange (&table)[N], int value)
{
    for (const ClassRange &range : table)
        if (value >= range.from && value <= range.to)
            return quint8(range.value);
    return 0;
}

// Classes of a written record back to X-Plane's values.
constexpr float QuarterFractions[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
// Indexed by shear class: class 2 writes 60 degrees.
constexpr float ShearDegrees[] = {0.0f, 30.0f, 60.0f, 90.0f};

// Coverage datarefs are divided by this to get a fraction and multiplied back on apply: 3.0 reads
// as 0.5.
constexpr float FullCover = 6.0f;
constexpr float KnotsToMetresPerSecond = 0.514444f;
constexpr float MetresPerSecondToKnotsRead = 1.943845f;
constexpr float MetresPerSecondToKnotsWrite = 1.94384f;
constexpr double InHgToHectopascal = 33.8638866667;
constexpr float HectopascalToInHg = 0.02953f;
constexpr double MetresPerNauticalMile = 1852.0;
// -0.51 m/s times 1.94384 writes about -0.991 kt, and a refresh turns that back into about -0.51,
// below zero.
constexpr float AbsentWindSpeed = -0.51f;

// The weather layer datarefs, each with [0], [1] and [2].
enum WeatherLayerRef { CloudBase, CloudTop, CloudType, CloudCoverage, WindAltitude, WindDirection, WindSpeed,
                       Turbulence, ShearDirection, ShearSpeed, WeatherLayerRefs };
constexpr const char *WeatherLayerNames[WeatherLayerRefs] = {
    "sim/weather/cloud_base_msl_m", "sim/weather/cloud_tops_msl_m", "sim/weather/cloud_type",
    "sim/weather/cloud_coverage", "sim/weather/wind_altitude_msl_m", "sim/weather/wind_direction_degt",
    "sim/weather/wind_speed_kt", "sim/weather/turbulence", "sim/weather/shear_direction_degt",
    "sim/weather/shear_speed_kt",
};
constexpr int Layers = 3;
// Weather record layout: three 12-byte cloud layers from byte 1 up to byte 36, then three 13-byte
// wind layers from byte 37 up to byte 75; byte 76 follows.
constexpr int CloudOffset = 1, CloudSize = 12, WindOffset = 37, WindSize = 13;

// Steps index these lists by position, and the two date-time lists hold local and zulu time at
// different positions.
constexpr const char *DateTimeRefreshRefs[] = {"sim/time/use_system_time", "sim/time/local_time_sec",
                                               "sim/time/zulu_time_sec", "sim/time/local_date_days",
                                               "sim/weather/region/weather_preset"};
constexpr const char *DateTimeApplyRefs[] = {"sim/time/use_system_time", "sim/time/zulu_time_sec",
                                             "sim/time/local_time_sec", "sim/time/local_date_days",
                                             "sim/weather/region/change_mode", "sim/weather/region/weather_preset"};
constexpr const char *PositionRefreshRefs[] = {
    "sim/flightmodel/position/local_x", "sim/flightmodel/position/local_y", "sim/flightmodel/position/local_z",
    "sim/flightmodel/failures/onground_any", "sim/flightmodel/position/psi",
    "sim/flightmodel/position/true_airspeed", "sim/flightmodel/position/theta", "sim/flightmodel/position/phi",
    "sim/flightmodel/position/magnetic_variation"};
constexpr const char *PositionApplyRefs[] = {"sim/flightmodel/position/local_x", "sim/flightmodel/position/local_y",
                                             "sim/flightmodel/position/local_z", "sim/flightmodel/position/psi",
                                             "sim/flightmodel/position/true_airspeed"};
// Shared by fuel refresh and apply, so both take total capacity, tank count, tank shares and tank
// masses at positions 0 to 3.
constexpr const char *FuelRefs[] = {"sim/aircraft/weight/acf_m_fuel_tot", "sim/aircraft/overflow/acf_num_tanks",
                                    "sim/aircraft/overflow/acf_tank_rat", "sim/flightmodel/weight/m_fuel"};
constexpr const char *SimulationRefreshRefs[] = {"sim/time/sim_speed", "sim/time/framerate_period"};
constexpr const char *SimulationApplyRefs[] = {"sim/time/sim_speed"};
constexpr const char *RegenWeather = "sim/operation/regen_weather";

constexpr const char *TankNames[] = {"Left", "Right", "Aux Left", "Aux Right"};
// Fuel record layout: four 46-byte tank slots from byte 9 up to byte 192, then total fill percent
// at 193 and total mass at 197; each slot's name field is 32 bytes.
constexpr int TankSlots = 4, TankOffset = 9, TankSize = 46, TankNameSize = 32;

// A written amount limited from above only; false (nothing to set) when it is not a number.
bool limited(float value, float limit, float &result)
{
    if (!std::isfinite(value))
        return false;
    result = qMin(value, limit);
    return true;
}

float elementOf(XPLMDataRef array, int index)
{
    // Starts at 0, so an index X-Plane has no element for reads as 0.
    float value = 0;
    XPLMGetDatavf(array, &value, index, 1);
    return value;
}

} // namespace

quint32 XpInstructor::crc32(const quint8 *data, size_t length)
{
    // Empty input gives 0 without calling zlib; otherwise zlib's CRC-32 from its initial value,
    // with length cast to zlib's uInt.
    return length ? quint32(::crc32(::crc32(0L, Z_NULL, 0), data, uInt(length))) : 0;
}

template <int N>
void XpInstructorManager::Handles<N>::resolve()
{
    if (looked)
        return;
    // Set before the lookups, so names X-Plane does not know stay null and are not searched again.
    looked = true;
    for (int i = 0; i < N; ++i)
        at[i] = XPLMFindDataRef(names[i]);
}

XPLMCommandRef XpInstructorManager::Command::resolve()
{
    if (!looked) {
        looked = true;
        handle = XPLMFindCommand(name);
    }
    return handle;
}

void XpInstructorManager::WeatherHandles::resolve()
{
    if (looked)
        return;
    looked = true;
    char name[96];
    for (int ref = 0; ref < WeatherLayerRefs; ++ref) {
        for (int n = 0; n < Layers; ++n) {
            // Builds element names such as "sim/weather/cloud_base_msl_m[1]" and resolves each of
            // the three layers as its own dataref.
            snprintfSafe(name, sizeof name, "%s[%d]", WeatherLayerNames[ref], n);
            layer[ref][n] = XPLMFindDataRef(name);
        }
    }
    rain = XPLMFindDataRef("sim/weather/rain_percent");
    barometer = XPLMFindDataRef("sim/weather/barometer_sealevel_inhg");
    visibility = XPLMFindDataRef("sim/weather/visibility_reported_m");
    temperature = XPLMFindDataRef("sim/weather/temperature_sealevel_c");
}

XpInstructorManager *XpInstructorManager::instance()
{
    static XpInstructorManager *const manager = new XpInstructorManager;
    return manager;
}

XpInstructorManager::XpInstructorManager()
    : m_logger(Logger::instance())
{
    // Only name lists are set here; handles are looked up at each step's first use. Fuel refresh
    // and apply share one list but keep separate handle sets.
    m_dateTimeRefresh.names = DateTimeRefreshRefs;
    m_dateTimeApply.names = DateTimeApplyRefs;
    m_positionRefresh.names = PositionRefreshRefs;
    m_positionApply.names = PositionApplyRefs;
    m_fuelRefresh.names = FuelRefs;
    m_fuelApply.names = FuelRefs;
    m_simulationRefresh.names = SimulationRefreshRefs;
    m_simulationApply.names = SimulationApplyRefs;
    m_logger->writeTrace("%s, create.", qUtf8Printable(name));
}

void XpInstructorManager::getState(quint8 *target)
{
    QMutexLocker locker(&instructorMutex);
    // State is built from the counters alone, with no refresh request or CRC.
    for (int i = 0; i < CounterCount; ++i)
        store<quint32>(target, i * 4, m_counters[i]);
}

void XpInstructorManager::get(Record record, quint8 *target)
{
    if (record == State) {
        getState(target);
        return;
    }
    // Only records after State and before RecordCount have copies; others return with target
    // untouched.
    if (record <= State || record >= RecordCount)
        return;
    QMutexLocker locker(&instructorMutex);
    // The bit is set before the copy, so the client's bytes carry it too, and the data is what the
    // last refresh left, not a fresh read.
    out(record)[flagsOffset(record)] |= RefreshRequest;
    std::memcpy(target, out(record), RecordSize[record]);
    // Set after the request bit; process finds the bit on this pass or the next.
    m_pending = true;
}

void XpInstructorManager::set(Record record, const quint8 *source)
{
    if (record <= State || record >= RecordCount)
        return;
    QMutexLocker locker(&instructorMutex);
    // The whole in copy is replaced, flags included, so an unapplied earlier set is lost and the
    // client's apply bits decide what the next pass writes.
    std::memcpy(in(record), source, RecordSize[record]);
    m_pending = true;
}

void XpInstructorManager::process()
{
    // Read and cleared in one step: a request raised after it is served now or next time.
    if (!m_pending.exchange(false))
        return;
    // Each refresh runs before its apply, so an out copy rebuilt in this pass shows X-Plane before
    // that area's changes.
    QMutexLocker locker(&instructorMutex);
    refreshDateTime();
    applyDateTime();
    refreshPosition();
    applyPosition();
    refreshWeather();
    applyWeather();
    refreshFuel();
    applyFuel();
    refreshPayload();
    applyPayload();
    refreshSimulation();
    applySimulation();
}

// True, and the request cleared, when the copy's flags hold it.
bool XpInstructorManager::requested(quint8 *copy, Record record, quint8 flag)
{
    // Clears just that bit: with both requests held, asking for RefreshRequest leaves ApplyRequest
    // set.
    quint8 &flags = copy[flagsOffset(record)];
    if (!(flags & flag))
        return false;
    flags &= quint8(~flag);
    return true;
}

void XpInstructorManager::sealCrc(Record record, quint8 *copy)
{
    // The CRC covers the record's RecordSize bytes as they stand and is then stored at crcOffset.
    store<quint32>(copy, crcOffset(record), crc32(copy, RecordSize[record]));
}

// ---- date and time -----------------------------------------------------------------------------

void XpInstructorManager::refreshDateTime()
{
    quint8 *record = out(DateTime);
    if (!requested(record, DateTime, RefreshRequest))
        return;
    m_dateTimeRefresh.resolve();
    XPLMDataRef *refs = m_dateTimeRefresh.at;
    // The copy is rebuilt from zero, so fields X-Plane does not supply read as 0.
    std::memset(record, 0, RecordSize[DateTime]);
    // Byte 0 holds the system-time switch, 1 local seconds, 5 zulu seconds, 9 the date days in 16
    // bits and 11 the weather preset.
    record[0] = quint8(XPLMGetDatai(refs[0]));
    // Seconds are truncated: 3600.9 stores 3600.
    store<quint32>(record, 1, quint32(truncated(XPLMGetDataf(refs[1]))));
    store<quint32>(record, 5, quint32(truncated(XPLMGetDataf(refs[2]))));
    store<quint16>(record, 9, quint16(XPLMGetDatai(refs[3])));
    record[11] = quint8(XPLMGetDatai(refs[4]));
    sealCrc(DateTime, record);
    count(DateTimeRefreshes);
}

void XpInstructorManager::applyDateTime()
{
    quint8 *record = in(DateTime);
    if (!requested(record, DateTime, ApplyRequest))
        return;
    m_dateTimeApply.resolve();
    XPLMDataRef *refs = m_dateTimeApply.at;
    const quint8 flags = record[flagsOffset(DateTime)];
    // Each flag bit selects one field; unset bits leave X-Plane's value alone.
    if (flags & 0x04)
        XPLMSetDatai(refs[0], record[0]);
    if (flags & 0x08) {
        // Setting the local time moves zulu time by X-Plane's offset between the two.
        const float zulu = XPLMGetDataf(refs[1]);
        const float local = XPLMGetDataf(refs[2]);
        // Zulu 36000 and local 32400 give an offset of 3600, so a requested local time of 30000
        // writes zulu 33600.
        XPLMSetDataf(refs[1], float(load<quint32>(record, 1)) + (zulu - local));
    }
    // Runs after the local-time step, so with both bits the zulu field wins.
    if (flags & 0x10)
        XPLMSetDataf(refs[1], float(load<quint32>(record, 5)));
    if (flags & 0x20)
        XPLMSetDatai(refs[3], load<quint16>(record, 9));
    if (flags & 0x40) {
        XPLMSetDatai(refs[4], 3);
        XPLMSetDatai(refs[5], record[11]);
    }
    count(DateTimeApplies);
}

// ---- position ----------------------------------------------------------------------------------

void XpInstructorManager::refreshPosition()
{
    quint8 *record = out(Position);
    if (!requested(record, Position, RefreshRequest))
        return;
    m_positionRefresh.resolve();
    XPLMDataRef *refs = m_positionRefresh.at;
    double latitude = 0, longitude = 0, altitude = 0;
    // X-Plane's local coordinates are converted to latitude, longitude and elevation in metres.
    XPLMLocalToWorld(XPLMGetDatad(refs[0]), XPLMGetDatad(refs[1]), XPLMGetDatad(refs[2]), &latitude, &longitude,
                     &altitude);
    std::memset(record, 0, RecordSize[Position]);
    // Byte 0 is the on-ground flag; floats follow every 4 bytes from byte 1: latitude, longitude,
    // feet, heading, knots, pitch, roll and the negated magnetic variation.
    record[0] = quint8(XPLMGetDatai(refs[3]));
    store<float>(record, 1, float(latitude));
    store<float>(record, 5, float(longitude));
    store<float>(record, 9, float(metresToFeet(altitude)));
    store<float>(record, 13, XPLMGetDataf(refs[4]));
    // True airspeed comes in metres per second; 100 m/s stores about 194.4 kt.
    store<float>(record, 17, float(double(XPLMGetDataf(refs[5])) * 1.94384));
    store<float>(record, 21, XPLMGetDataf(refs[6]));
    store<float>(record, 25, XPLMGetDataf(refs[7]));
    store<float>(record, 29, -XPLMGetDataf(refs[8]));
    sealCrc(Position, record);
    count(PositionRefreshes);
}

void XpInstructorManager::applyPosition()
{
    quint8 *record = in(Position);
    if (!requested(record, Position, ApplyRequest))
        return;
    m_positionApply.resolve();
    XPLMDataRef *refs = m_positionApply.at;
    double latitude = 0, longitude = 0, altitude = 0;
    // The present position, heading and speed are kept for every field the record does not select.
    XPLMLocalToWorld(XPLMGetDatad(refs[0]), XPLMGetDatad(refs[1]), XPLMGetDatad(refs[2]), &latitude, &longitude,
                     &altitude);
    double heading = XPLMGetDataf(refs[3]);
    double speed = XPLMGetDataf(refs[4]);
    // A selected field that is not a number keeps the aircraft's present value.
    const quint8 flags = record[flagsOffset(Position)];
    // Each row ties a flag bit to a float offset and an optional conversion: feet to metres for
    // altitude, knots to metres per second for speed.
    const struct { quint8 bit; int offset; double *target; double (*convert)(double); } fields[] = {
        {0x08, 1, &latitude, nullptr},
        {0x10, 5, &longitude, nullptr},
        {0x20, 9, &altitude, feetToMetres},
        {0x40, 13, &heading, nullptr},
        {0x80, 17, &speed, knotsToMetresPerSecond},
    };
    for (const auto &field : fields) {
        const double value = load<float>(record, field.offset);
        if ((flags & field.bit) && std::isfinite(value))
            *field.target = field.convert ? field.convert(value) : value;
    }
    // The simulator is paused before every placement.
    XPLMCommandOnce(m_pauseOn.resolve());
    // Elevation goes in metres and speed in metres per second, as converted above.
    XPLMPlaceUserAtLocation(latitude, longitude, float(altitude), float(heading), float(speed));
    count(PositionApplies);
}

// ---- weather -----------------------------------------------------------------------------------

void XpInstructorManager::refreshWeather()
{
    quint8 *record = out(Weather);
    if (!requested(record, Weather, RefreshRequest))
        return;
    m_weatherRefresh.resolve();
    const WeatherHandles &h = m_weatherRefresh;
    std::memset(record, 0, RecordSize[Weather]);
    record[flagsOffset(Weather)] = 0x7c;
    record[0] = 1;

    const float rain = XPLMGetDataf(h.rain);
    for (int n = 0; n < Layers; ++n) {
        quint8 *layer = record + CloudOffset + n * CloudSize;
        const float base = XPLMGetDataf(h.layer[CloudBase][n]);
        const float top = XPLMGetDataf(h.layer[CloudTop][n]);
        const int type = XPLMGetDatai(h.layer[CloudType][n]);
        // Coverage 3.0 becomes 0.5, then 50, which is quarter class 2.
        const float coverage = XPLMGetDataf(h.layer[CloudCoverage][n]) / FullCover;
        // A layer whose base and top both truncate to 0 stays all zero, present byte included.
        if (truncated(base) == 0 && truncated(top) == 0)
            continue;
        layer[0] = 1;
        store<quint32>(layer, 1, quint32(rounded(metresToFeet(base))));
        store<quint32>(layer, 5, quint32(rounded(metresToFeet(top))));
        if (type >= 0 && type <= 3)
            layer[9] = quint8(type);
        layer[10] = classOf(QuarterClasses, truncated(coverage * 100.0f));
        // Rain is reported on the first cloud layer only: 0.3 gives 30, rain code 3.
        if (n == 0)
            layer[11] = classOf(RainCodes, truncated(rain * 100.0f));
    }

    for (int n = 0; n < Layers; ++n) {
        quint8 *layer = record + WindOffset + n * WindSize;
        const float altitude = XPLMGetDataf(h.layer[WindAltitude][n]);
        const float direction = XPLMGetDataf(h.layer[WindDirection][n]);
        // Speeds go to metres per second here and back to knots when stored: 20 kt becomes about
        // 10.289 m/s and stores as 20.
        const float speed = XPLMGetDataf(h.layer[WindSpeed][n]) * KnotsToMetresPerSecond;
        const float turbulence = XPLMGetDataf(h.layer[Turbulence][n]);
        const float shearDirection = XPLMGetDataf(h.layer[ShearDirection][n]);
        const float shearSpeed = XPLMGetDataf(h.layer[ShearSpeed][n]) * KnotsToMetresPerSecond;
        // Zero altitude, or a negative speed such as AbsentWindSpeed leaves, marks the layer
        // absent.
        if (truncated(altitude) == 0 || speed < 0)
            continue;
        layer[0] = 1;
        store<quint32>(layer, 1, quint32(rounded(metresToFeet(altitude))));
        store<quint16>(layer, 5, quint16(rounded(direction)));
        store<quint16>(layer, 7, quint16(rounded(speed * MetresPerSecondToKnotsRead)));
        layer[9] = classOf(QuarterClasses, truncated(turbulence * 100.0f));
        store<quint16>(layer, 10, quint16(rounded(shearSpeed * MetresPerSecondToKnotsRead)));
        // Classed by degrees: 45 is class 2, while 0 or anything above 90 is class 0.
        layer[12] = classOf(ShearClasses, truncated(shearDirection));
    }

    const float barometer = XPLMGetDataf(h.barometer);
    store<float>(record, 76, barometer);
    // Kept in both units: 29.92 inHg also stores 1013 hPa after truncation.
    store<quint16>(record, 80, quint16(truncated(double(barometer) * InHgToHectopascal)));
    record[82] = 3;
    const double visibility = XPLMGetDataf(h.visibility);
    // Nautical miles to two decimals: 10000 m is 5.3996, stored as 5.40.
    store<float>(record, 87, float(std::round(visibility / MetresPerNauticalMile * 100.0) / 100.0));
    record[91] = 4;
    store<qint16>(record, 92, qint16(truncated(XPLMGetDataf(h.temperature))));
    record[96] = 1;
    sealCrc(Weather, record);
    count(WeatherRefreshes);
}

void XpInstructorManager::applyWeather()
{
    quint8 *record = in(Weather);
    if (!requested(record, Weather, ApplyRequest))
        return;
    // Looked up again at every apply; the datarefs only at the first.
    const XPLMCommandRef regenerate = XPLMFindCommand(RegenWeather);
    m_weatherApply.resolve();
    const WeatherHandles &h = m_weatherApply;
    const quint8 flags = record[flagsOffset(Weather)];

    if (flags & 0x04) {
        // The arrays start from X-Plane's present values, so layers the record leaves out are
        // written back unchanged.
        float base[Layers], top[Layers], coverage[Layers];
        int type[Layers];
        // Unless the first layer carries a rain code of 2 to 5, this apply writes 0 rain.
        float rain = 0;
        for (int n = 0; n < Layers; ++n) {
            base[n] = XPLMGetDataf(h.layer[CloudBase][n]);
            top[n] = XPLMGetDataf(h.layer[CloudTop][n]);
            type[n] = XPLMGetDatai(h.layer[CloudType][n]);
            coverage[n] = XPLMGetDataf(h.layer[CloudCoverage][n]) / FullCover;
        }
        for (int n = 0; n < Layers; ++n) {
            const quint8 *layer = record + CloudOffset + n * CloudSize;
            const quint32 layerBase = load<quint32>(layer, 1), layerTop = load<quint32>(layer, 5);
            // An absent layer, or one with both heights 0, keeps X-Plane's values.
            if (!layer[0] || (layerBase == 0 && layerTop == 0))
                continue;
            base[n] = float(feetToMetres(layerBase));
            top[n] = float(feetToMetres(layerTop));
            // Codes out of range keep X-Plane's type or coverage; coverage class 3 writes 0.75 of
            // FullCover, 4.5.
            if (layer[9] <= 3)
                type[n] = layer[9];
            if (layer[10] <= 4)
                coverage[n] = QuarterFractions[layer[10]];
            if (n == 0 && layer[11] >= 2 && layer[11] <= 5)
                rain = QuarterFractions[layer[11] - 1];
        }
        // All three layers are settled before any write, then each dataref is written for every
        // layer in turn.
        for (int n = 0; n < Layers; ++n)
            XPLMSetDataf(h.layer[CloudBase][n], base[n]);
        for (int n = 0; n < Layers; ++n)
            XPLMSetDataf(h.layer[CloudTop][n], top[n]);
        for (int n = 0; n < Layers; ++n)
            XPLMSetDatai(h.layer[CloudType][n], type[n]);
        for (int n = 0; n < Layers; ++n)
            XPLMSetDataf(h.layer[CloudCoverage][n], coverage[n] * FullCover);
        XPLMSetDataf(h.rain, rain);
    }

    if (flags & 0x08) {
        float value[WeatherLayerRefs][Layers];
        for (int ref : {WindAltitude, WindDirection, WindSpeed, Turbulence, ShearDirection, ShearSpeed})
            for (int n = 0; n < Layers; ++n)
                value[ref][n] = XPLMGetDataf(h.layer[ref][n]);
        // Untouched layers pass through both conversions, so 20 kt is written back as about
        // 19.99996.
        for (int n = 0; n < Layers; ++n) {
            value[WindSpeed][n] *= KnotsToMetresPerSecond;
            value[ShearSpeed][n] *= KnotsToMetresPerSecond;
        }
        for (int n = 0; n < Layers; ++n) {
            const quint8 *layer = record + WindOffset + n * WindSize;
            // An absent layer keeps X-Plane's values but this speed, so it reads absent again.
            value[WindSpeed][n] = AbsentWindSpeed;
            const quint32 altitude = load<quint32>(layer, 1);
            if (!layer[0] || altitude == 0)
                continue;
            value[WindAltitude][n] = float(feetToMetres(altitude));
            value[WindDirection][n] = load<quint16>(layer, 5);
            // A stored 20 kt becomes about 10.289 m/s here and about 20 kt again after the write
            // conversion.
            value[WindSpeed][n] = float(load<quint16>(layer, 7)) / MetresPerSecondToKnotsRead;
            if (layer[9] <= 4)
                value[Turbulence][n] = QuarterFractions[layer[9]];
            value[ShearSpeed][n] = float(load<quint16>(layer, 10)) / MetresPerSecondToKnotsRead;
            if (layer[12] <= 3)
                value[ShearDirection][n] = ShearDegrees[layer[12]];
        }
        for (int n = 0; n < Layers; ++n) {
            value[WindSpeed][n] *= MetresPerSecondToKnotsWrite;
            value[ShearSpeed][n] *= MetresPerSecondToKnotsWrite;
        }
        for (int ref : {WindAltitude, WindDirection, WindSpeed, Turbulence, ShearDirection, ShearSpeed})
            for (int n = 0; n < Layers; ++n)
                XPLMSetDataf(h.layer[ref][n], value[ref][n]);
    }

    // Values that are not numbers are not carried into X-Plane.
    if (flags & 0x10) {
        const float inches = load<float>(record, 76);
        // Bit 0x01 of byte 82 writes the inches field and bit 0x02 the hectopascal field; with
        // both set, the hectopascal value, written second, stays.
        if ((record[82] & 0x01) && std::isfinite(inches))
            XPLMSetDataf(h.barometer, inches);
        if (record[82] & 0x02)
            XPLMSetDataf(h.barometer, float(load<quint16>(record, 80)) * HectopascalToInHg);
    }
    if (flags & 0x20) {
        // 5.4 nautical miles gives 10000.8 m.
        const double metres = double(load<float>(record, 87)) * MetresPerNauticalMile;
        if (std::isfinite(metres))
            XPLMSetDataf(h.visibility, float(metres));
    }
    if (flags & 0x40)
        XPLMSetDataf(h.temperature, load<qint16>(record, 92));
    // Runs after every weather apply, whichever bits were set.
    XPLMCommandOnce(regenerate);
    count(WeatherApplies);
}

// ---- fuel --------------------------------------------------------------------------------------

void XpInstructorManager::refreshFuel()
{
    quint8 *record = out(Fuel);
    if (!requested(record, Fuel, RefreshRequest))
        return;
    m_fuelRefresh.resolve();
    XPLMDataRef *refs = m_fuelRefresh.at;
    // Bytes 0 to 4 are written just below; clearing from byte 5 resets capacity, slots and totals
    // before they are refilled.
    std::memset(record + 5, 0, RecordSize[Fuel] - 5);
    record[0] = TankSlots;
    store<float>(record, 1, 100.0f);
    const float capacity = XPLMGetDataf(refs[0]);
    store<float>(record, 5, capacity);
    float total = 0;
    // Covers every tank X-Plane reports, rereading the count each round; only the first four fill
    // slots, but every mass adds to the total.
    for (int i = 0; i < XPLMGetDatai(refs[1]); ++i) {
        const float share = elementOf(refs[2], i);
        const float mass = elementOf(refs[3], i);
        if (i < TankSlots) {
            quint8 *slot = record + TankOffset + i * TankSize;
            slot[0] = 1;
            strncpySafe(reinterpret_cast<char *>(slot + 1), TankNameSize, TankNames[i]);
            store<float>(slot, 33, share);
            store<float>(slot, 41, mass);
            // A tank without capacity has no fill to tell.
            const float tankCapacity = share * capacity;
            if (tankCapacity != 0)
                store<float>(slot, 37, mass / tankCapacity * 100.0f);
        }
        total += mass;
    }
    // Zero capacity leaves the total percent at 0 from the clear.
    if (capacity != 0)
        store<float>(record, 193, total / capacity * 100.0f);
    store<float>(record, 197, total);
    sealCrc(Fuel, record);
    count(FuelRefreshes);
}

void XpInstructorManager::applyFuel()
{
    quint8 *record = in(Fuel);
    // A record whose slot count is not TankSlots is ignored, though its request is still cleared.
    if (!requested(record, Fuel, ApplyRequest) || record[0] != TankSlots)
        return;
    m_fuelApply.resolve();
    XPLMDataRef *refs = m_fuelApply.at;
    const quint8 flags = record[flagsOffset(Fuel)];
    const auto setMass = [&](int tank, float mass) { XPLMSetDatavf(refs[3], &mass, tank, 1); };
    float value = 0;
    // Total percent takes precedence over total mass, which takes precedence over the slots; both
    // total paths return before the counter, so FuelApplies counts only slot applies.
    if (flags & 0x04) {
        if (limited(load<float>(record, 193), 100.0f, value))
            for (int i = 0; i < XPLMGetDatai(refs[1]); ++i)
                setMass(i, value / 100.0f * (XPLMGetDataf(refs[0]) * elementOf(refs[2], i)));
        return;
    }
    if (flags & 0x08) {
        // Limited to the total capacity and split by shares: 800 with share 0.25 sets 200.
        if (limited(load<float>(record, 197), XPLMGetDataf(refs[0]), value))
            for (int i = 0; i < XPLMGetDatai(refs[1]); ++i)
                setMass(i, value * elementOf(refs[2], i));
        return;
    }
    const int tanks = XPLMGetDatai(refs[1]);
    // Only tanks that exist in X-Plane and have a slot are touched.
    for (int i = 0; i < TankSlots && i < tanks; ++i) {
        const quint8 *slot = record + TankOffset + i * TankSize;
        if (!slot[0])
            continue;
        const float tankCapacity = XPLMGetDataf(refs[0]) * elementOf(refs[2], i);
        // Bit 0x01 of the slot's last byte picks the percent field, otherwise bit 0x02 picks the
        // mass field, limited to the tank's capacity.
        if (slot[45] & 0x01) {
            if (limited(load<float>(slot, 37), 100.0f, value))
                setMass(i, value / 100.0f * tankCapacity);
        } else if ((slot[45] & 0x02) && limited(load<float>(slot, 41), tankCapacity, value)) {
            setMass(i, value);
        }
    }
    count(FuelApplies);
}

// ---- payload and simulation --------------------------------------------------------------------

void XpInstructorManager::refreshPayload()
{
    quint8 *record = out(Payload);
    if (!requested(record, Payload, RefreshRequest))
        return;
    // Nothing is read from X-Plane: the copy, its request bit now cleared, is only resealed.
    sealCrc(Payload, record);
    count(PayloadRefreshes);
}

void XpInstructorManager::applyPayload()
{
    // Clears the request and counts it; nothing is written to X-Plane.
    if (requested(in(Payload), Payload, ApplyRequest))
        count(PayloadApplies);
}

void XpInstructorManager::refreshSimulation()
{
    quint8 *record = out(Simulation);
    if (!requested(record, Simulation, RefreshRequest))
        return;
    m_simulationRefresh.resolve();
    XPLMDataRef *refs = m_simulationRefresh.at;
    // Byte 0 is 1 when sim_speed reads 0; byte 2 holds the speed itself.
    record[0] = XPLMGetDatai(refs[0]) == 0 ? 1 : 0;
    record[2] = quint8(XPLMGetDatai(refs[0]));
    // No frame period yet: the frame rate stays as it was.
    const float period = XPLMGetDataf(refs[1]);
    if (period != 0)
        store<float>(record, 3, 1.0f / period);
    sealCrc(Simulation, record);
    count(SimulationRefreshes);
}

void XpInstructorManager::applySimulation()
{
    quint8 *record = in(Simulation);
    if (!requested(record, Simulation, ApplyRequest))
        return;
    m_simulationApply.resolve();
    XPLMDataRef speed = m_simulationApply.at[0];
    const quint8 flags = record[flagsOffset(Simulation)];
    if (flags & 0x04)
        XPLMSetDatai(speed, record[0]);
    if (flags & 0x08) {
        // Byte 1 of the out copy follows the toggle here, since refreshSimulation does not read it
        // from X-Plane.
        XPLMCommandOnce(m_freezeToggle.resolve());
        quint8 &freeze = out(Simulation)[1];
        freeze = freeze == 0 ? 1 : 0;
    }
    // Only speeds 1, 2, 4 and 8 are accepted; this runs after bit 0x04, so with both bits set this
    // value stays.
    if ((flags & 0x10) && (record[2] == 1 || record[2] == 2 || record[2] == 4 || record[2] == 8))
        XPLMSetDatai(speed, record[2]);
    count(SimulationApplies);
}
