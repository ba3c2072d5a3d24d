// The instructor records against the host stand-in's world, in one process:
// this test's thread plays X-Plane's and runs the manager's passes. The
// manager looks X-Plane's names up once for the life of the process, so the
// whole world exists before the first pass.
#include "XpWorld.h"
#include "plugin/xplane/XpInstructorManager.h"

#include <QTest>
#include <QtEndian>

#include <cmath>
#include <cstring>

namespace {

using namespace XpWorld;
using XpInstructor::Record;

XpInstructorManager *manager()
{
    // The instructor manager is a process-wide singleton, so its counters and pending requests
    // carry over from one test function to the next, in slot order.
    return XpInstructorManager::instance();
}

void instructorPass(int count = 1)
{
    // Runs only the instructor manager, not the command or dataref passes of XpWorld::pass.
    for (int i = 0; i < count; ++i)
        manager()->process();
}

QByteArray read(Record record)
{
    // The buffer is prefilled with 0x55 so that any byte get() leaves unwritten shows up in a
    // comparison.
    QByteArray bytes(XpInstructor::RecordSize[record], '\x55');
    manager()->get(record, reinterpret_cast<quint8 *>(bytes.data()));
    return bytes;
}

void write(Record record, const QByteArray &bytes)
{
    // A wrong-sized buffer fails the test before set() sees it.
    QCOMPARE(bytes.size(), int(XpInstructor::RecordSize[record]));
    manager()->set(record, reinterpret_cast<const quint8 *>(bytes.constData()));
}

// A fresh copy of a record: refreshed in one pass, then read.
QByteArray refreshed(Record record)
{
    // The first read returns the stored copy and asks for a refresh. The pass performs it, and the
    // second read returns the result.
    read(record);
    instructorPass();
    return read(record);
}

template <typename T>
T at(const QByteArray &bytes, int offset)
{
    // Unlike the binding test's at(), this has no bounds check; offsets are taken from the record
    // layouts.
    return qFromLittleEndian<T>(bytes.constData() + offset);
}

template <typename T>
void put(QByteArray &bytes, int offset, T value)
{
    qToLittleEndian<T>(value, bytes.data() + offset);
}

quint32 counter(int index)
{
    quint8 state[48];
    // The state record is 48 bytes, twelve little-endian 32-bit counters. Index 0 counts DateTime
    // refreshes, index 1 DateTime applies, 5 Weather applies, 7 Fuel applies and 9 Payload
    // applies.
    manager()->getState(state);
    return qFromLittleEndian<quint32>(state + 4 * index);
}

// The CRC a refresh stores: over the record with its CRC field zero and the
// flags byte as given.
quint32 crcOf(QByteArray bytes, int crcOffset, int flagsOffset, quint8 flags)
{
    // bytes is a copy, so zeroing the CRC and replacing the flags leaves the caller's record
    // untouched.
    put<quint32>(bytes, crcOffset, 0);
    bytes[flagsOffset] = char(flags);
    return XpInstructor::crc32(reinterpret_cast<const quint8 *>(bytes.constData()), size_t(bytes.size()));
}

float floatValue(const char *name)
{
    return float(scalar(name));
}

double elementValue(const char *name, int index)
{
    double value = std::nan("");
    // Gives NaN if the host has no such element, as scalar does.
    XplmHost::element(name, index, &value);
    return value;
}

const char *const WeatherLayerNames[] = {
    "sim/weather/cloud_base_msl_m", "sim/weather/cloud_tops_msl_m", "sim/weather/cloud_type",
    "sim/weather/cloud_coverage", "sim/weather/wind_altitude_msl_m", "sim/weather/wind_direction_degt",
    "sim/weather/wind_speed_kt", "sim/weather/turbulence", "sim/weather/shear_direction_degt",
    "sim/weather/shear_speed_kt",
};

std::string layer(const char *name, int n)
{
    // Builds a per-layer name such as "sim/weather/cloud_base_msl_m[2]". Each layer is a separate
    // scalar dataref, not an array element.
    return std::string(name) + '[' + std::to_string(n) + ']';
}

void setLayer(const char *name, int n, double value)
{
    XplmHost::setScalar(layer(name, n), value);
}

float layerValue(const char *name, int n)
{
    double value = std::nan("");
    XplmHost::scalar(layer(name, n), &value);
    return float(value);
}

constexpr const char *Tanks = "sim/flightmodel/weight/m_fuel";
constexpr const char *Shares = "sim/aircraft/overflow/acf_tank_rat";

void setTanks(int count, float capacity, const QList<float> &shares, const QList<float> &masses)
{
    XplmHost::setScalar("sim/aircraft/overflow/acf_num_tanks", count);
    XplmHost::setScalar("sim/aircraft/weight/acf_m_fuel_tot", capacity);
    // All nine array elements are set, with those past the given lists zeroed, so leftovers from
    // an earlier test cannot count. Only the first count tanks are meant to be used.
    for (int i = 0; i < 9; ++i) {
        XplmHost::setElement(Shares, i, i < shares.size() ? shares[i] : 0);
        XplmHost::setElement(Tanks, i, i < masses.size() ? masses[i] : 0);
    }
}

} // namespace

class TstXpInstructor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup() { QCOMPARE(XplmHost::offThreadCalls(), 0L); }

    void crcIsIeee();
    void recordsBeforeTheirFirstRefresh();
    void stateCountsOnlyRequestedSteps();
    void dateTime();
    void simulationAndPayload();
    void weatherRefresh();
    void weatherWrittenBack();
    void weatherEdges();
    void position();
    void fuelRefresh();
    void fuelApply_data();
    void fuelApply();
    void badRecords();
};

void TstXpInstructor::initTestCase()
{
    // The host thread is set before anything else, so that cleanup's off-thread count measures
    // calls from this thread.
    XplmHost::setHostThread();
    struct Ref { const char *name; int types; int length; };
    const Ref refs[] = {
        {"sim/time/use_system_time", XplmTypeInt, 0}, {"sim/time/local_time_sec", XplmTypeFloat, 0},
        {"sim/time/zulu_time_sec", XplmTypeFloat, 0}, {"sim/time/local_date_days", XplmTypeInt, 0},
        {"sim/weather/region/weather_preset", XplmTypeInt, 0}, {"sim/weather/region/change_mode", XplmTypeInt, 0},
        {"sim/flightmodel/position/local_x", XplmTypeDouble, 0}, {"sim/flightmodel/position/local_y", XplmTypeDouble, 0},
        {"sim/flightmodel/position/local_z", XplmTypeDouble, 0}, {"sim/flightmodel/failures/onground_any", XplmTypeInt, 0},
        {"sim/flightmodel/position/psi", XplmTypeFloat, 0}, {"sim/flightmodel/position/true_airspeed", XplmTypeFloat, 0},
        {"sim/flightmodel/position/theta", XplmTypeFloat, 0}, {"sim/flightmodel/position/phi", XplmTypeFloat, 0},
        {"sim/flightmodel/position/magnetic_variation", XplmTypeFloat, 0},
        {"sim/weather/rain_percent", XplmTypeFloat, 0}, {"sim/weather/barometer_sealevel_inhg", XplmTypeFloat, 0},
        {"sim/weather/visibility_reported_m", XplmTypeFloat, 0}, {"sim/weather/temperature_sealevel_c", XplmTypeFloat, 0},
        {"sim/aircraft/weight/acf_m_fuel_tot", XplmTypeFloat, 0}, {"sim/aircraft/overflow/acf_num_tanks", XplmTypeInt, 0},
        {Shares, XplmTypeFloatArray, 9}, {Tanks, XplmTypeFloatArray, 9},
        {"sim/time/sim_speed", XplmTypeInt, 0}, {"sim/time/framerate_period", XplmTypeFloat, 0},
    };
    // Every name is added before the first pass, because the manager looks names up only once.
    for (const Ref &ref : refs)
        QVERIFY(XplmHost::addDataRef(ref.name, ref.types, true, ref.length));
    for (const char *name : WeatherLayerNames)
        for (int n = 0; n < 3; ++n)
            QVERIFY(XplmHost::addDataRef(layer(name, n), std::strcmp(name, "sim/weather/cloud_type") ? XplmTypeFloat
                                                                                                   : XplmTypeInt, true));
    for (const char *name : {"sim/operation/pause_on", "sim/operation/freeze_toggle", "sim/operation/regen_weather"})
        QVERIFY(XplmHost::addCommand(name));
    // The hook makes pause_on set sim_speed to 0, as X-Plane would, so pausing can be seen as
    // sim_speed 0.
    QVERIFY(XplmHost::addCommandHook("sim/operation/pause_on", "sim/time/sim_speed", 0));
    XplmHost::setScalar("sim/time/sim_speed", 1);
}

void TstXpInstructor::crcIsIeee()
{
    const QByteArray check("123456789");
    // 0xCBF43926 is the standard CRC-32 check value for "123456789". An empty input gives 0.
    QCOMPARE(XpInstructor::crc32(reinterpret_cast<const quint8 *>(check.constData()), 9), 0xCBF43926u);
    QCOMPARE(XpInstructor::crc32(nullptr, 0), 0u);
}

// Read first: zeros and the refresh request; the refresh comes with the next pass.
void TstXpInstructor::recordsBeforeTheirFirstRefresh()
{
    for (Record record : {XpInstructor::DateTime, XpInstructor::Position, XpInstructor::Weather, XpInstructor::Fuel,
                          XpInstructor::Payload, XpInstructor::Simulation}) {
        QByteArray expected(XpInstructor::RecordSize[record], '\0');
        // Before its first refresh a record reads all zeros except flags = 1, the pending refresh
        // request.
        expected[XpInstructor::flagsOffset(record)] = 1;
        QCOMPARE(read(record), expected);
    }
    XplmHost::clearCallLog();
    // Two passes carry out the six pending refreshes and produce host calls.
    instructorPass(2);
    QVERIFY(!calls().isEmpty());
    const int callsOfOnePass = int(calls().size());
    // Nothing asked: a pass calls nothing.
    instructorPass(3);
    // With no request pending, three more passes add no host calls at all.
    QCOMPARE(calls().size(), callsOfOnePass);
}

void TstXpInstructor::stateCountsOnlyRequestedSteps()
{
    quint32 before[12];
    // Counters carry over from earlier tests, so the checks compare differences, not absolute
    // values.
    for (int i = 0; i < 12; ++i)
        before[i] = counter(i);
    // The state record alone starts nothing.
    instructorPass();
    for (int i = 0; i < 12; ++i)
        QCOMPARE(counter(i), before[i]);
    // Two reads in one interval: one refresh, the same values.
    XplmHost::setScalar("sim/time/local_date_days", 100);
    const QByteArray first = read(XpInstructor::DateTime);
    // The second read in the same interval returns the same bytes and adds no second refresh:
    // counter 0 moves by 1 and counter 1 not at all.
    QCOMPARE(read(XpInstructor::DateTime), first);
    instructorPass();
    QCOMPARE(counter(0), before[0] + 1);
    QCOMPARE(counter(1), before[1]);
    QCOMPARE(at<quint16>(read(XpInstructor::DateTime), 9), quint16(100));
}

void TstXpInstructor::dateTime()
{
    XplmHost::setScalar("sim/time/use_system_time", 1);
    XplmHost::setScalar("sim/time/local_time_sec", 3600.9);
    XplmHost::setScalar("sim/time/zulu_time_sec", 7200.2);
    XplmHost::setScalar("sim/time/local_date_days", 0x1234 + 0x10000);
    XplmHost::setScalar("sim/weather/region/weather_preset", 4);
    const QByteArray record = refreshed(XpInstructor::DateTime);
    QCOMPARE(quint8(record[0]), quint8(1));
    // Times are truncated, 3600.9 to 3600 and 7200.2 to 7200. The date keeps its low 16 bits:
    // 0x11234 gives 0x1234.
    QCOMPARE(at<quint32>(record, 1), 3600u);
    QCOMPARE(at<quint32>(record, 5), 7200u);
    QCOMPARE(at<quint16>(record, 9), quint16(0x1234));
    QCOMPARE(quint8(record[11]), quint8(4));
    QCOMPARE(quint8(record[16]), quint8(0x01));
    // The CRC at offset 12 is computed over the record with flags 0, so the refresh request bit in
    // byte 16 does not enter it.
    QCOMPARE(at<quint32>(record, 12), crcOf(record, 12, 16, 0));

    // Local and zulu time together: zulu ends as the zulu field.
    QByteArray in(17, '\0');
    in[0] = 0;
    put<quint32>(in, 1, 1000);
    put<quint32>(in, 5, 5000);
    put<quint16>(in, 9, 42);
    in[11] = 2;
    // All six selection bits go with the apply bit: byte 0 clears use_system_time, the date is 42,
    // preset 2 also sets change_mode to 3, and zulu 5000 is applied after local 1000.
    in[16] = char(0x02 | 0x04 | 0x08 | 0x10 | 0x20 | 0x40);
    const quint32 applies = counter(1);
    write(XpInstructor::DateTime, in);
    instructorPass();
    QCOMPARE(floatValue("sim/time/zulu_time_sec"), 5000.0f);
    QCOMPARE(scalar("sim/time/use_system_time"), 0.0);
    QCOMPARE(scalar("sim/time/local_date_days"), 42.0);
    QCOMPARE(scalar("sim/weather/region/change_mode"), 3.0);
    QCOMPARE(scalar("sim/weather/region/weather_preset"), 2.0);
    QCOMPARE(counter(1), applies + 1);
    // The local time alone moves zulu by X-Plane's offset between the two.
    XplmHost::setScalar("sim/time/local_time_sec", 1000);
    XplmHost::setScalar("sim/time/zulu_time_sec", 4600);
    in[16] = char(0x02 | 0x08);
    put<quint32>(in, 1, 2000);
    write(XpInstructor::DateTime, in);
    instructorPass();
    // X-Plane's offset is 4600 − 1000 = 3600, so local 2000 moves zulu to 5600.
    QCOMPARE(floatValue("sim/time/zulu_time_sec"), 5600.0f);
    // Applied once: the next pass leaves zulu alone.
    XplmHost::setScalar("sim/time/zulu_time_sec", 1);
    // Reading another record makes this pass do work, yet the DateTime write is not applied again:
    // zulu stays 1 and the count rises only by this test's two applies.
    read(XpInstructor::Payload);
    instructorPass();
    QCOMPARE(scalar("sim/time/zulu_time_sec"), 1.0);
    QCOMPARE(counter(1), applies + 2);
}

void TstXpInstructor::simulationAndPayload()
{
    XplmHost::setScalar("sim/time/sim_speed", 0);
    XplmHost::setScalar("sim/time/framerate_period", 0.025);
    QByteArray record = refreshed(XpInstructor::Simulation);
    QCOMPARE(quint8(record[0]), quint8(1));
    QCOMPARE(quint8(record[2]), quint8(0));
    // The frame rate is 1 / 0.025 = 40 frames per second, at offset 3.
    QCOMPARE(at<float>(record, 3), 1.0f / 0.025f);
    QCOMPARE(quint8(record[11]), quint8(0x01));
    // The simulation and payload CRCs change on every refresh, values or not.
    const QByteArray payload = refreshed(XpInstructor::Payload);
    QCOMPARE(payload.size(), 6);
    QCOMPARE(quint8(payload[0]), quint8(0));
    // Payload's CRC at offset 1 and Simulation's at offset 7 differ between consecutive refreshes
    // even though no value changed.
    QVERIFY(at<quint32>(refreshed(XpInstructor::Payload), 1) != at<quint32>(payload, 1));
    QVERIFY(at<quint32>(refreshed(XpInstructor::Simulation), 7) != at<quint32>(record, 7));
    // No frame period: the frame rate keeps its last value.
    XplmHost::setScalar("sim/time/framerate_period", 0);
    // A frame period of 0 would divide by zero, so the last rate, 40, stays.
    QCOMPARE(at<float>(refreshed(XpInstructor::Simulation), 3), 40.0f);

    struct Case { quint8 flags, byte0, byte2; double speed; };
    const Case cases[] = {
        {0x02 | 0x04, 1, 0, 1},   // bit 2 with 1: running
        {0x02 | 0x04, 0, 0, 0},   // bit 2 with 0: paused
        {0x02 | 0x10, 0, 4, 4},   // bit 4 with a valid speed
        {0x02 | 0x10, 0, 3, 7},   // bit 4 with 3: nothing
        {0x04, 0, 0, 7},          // no apply bit: stored, never applied
    };
    for (const Case &c : cases) {
        // sim_speed is reset to 7 before each case, so 7 afterwards means nothing was applied.
        XplmHost::setScalar("sim/time/sim_speed", 7);
        QByteArray in(12, '\0');
        in[0] = char(c.byte0);
        in[2] = char(c.byte2);
        in[11] = char(c.flags);
        write(XpInstructor::Simulation, in);
        instructorPass();
        QCOMPARE(scalar("sim/time/sim_speed"), c.speed);
    }
    // Freeze: the byte flips at every applied bit 3, whatever X-Plane did.
    const long toggles = command("sim/operation/freeze_toggle").onces;
    // Freeze is read as the record reports it, and each applied bit 3 toggles the stored byte and
    // runs freeze_toggle once.
    const quint8 freeze = quint8(refreshed(XpInstructor::Simulation)[1]);
    QByteArray in(12, '\0');
    in[11] = char(0x02 | 0x08);
    write(XpInstructor::Simulation, in);
    instructorPass();
    QCOMPARE(quint8(refreshed(XpInstructor::Simulation)[1]), quint8(freeze ^ 1));
    write(XpInstructor::Simulation, in);
    instructorPass();
    QCOMPARE(quint8(refreshed(XpInstructor::Simulation)[1]), freeze);
    QCOMPARE(command("sim/operation/freeze_toggle").onces, toggles + 2);
    // Payload: an apply only counts.
    const quint32 payloadApplies = counter(9);
    // Flags 0x02 in byte 5 apply a payload record, which only raises counter 9.
    write(XpInstructor::Payload, QByteArray("\0\0\0\0\0\x02", 6));
    instructorPass();
    QCOMPARE(counter(9), payloadApplies + 1);
}

void TstXpInstructor::weatherRefresh()
{
    const char *base = WeatherLayerNames[0], *top = WeatherLayerNames[1], *type = WeatherLayerNames[2],
               *coverage = WeatherLayerNames[3];
    // Layer 1's base of 0.4 m is below one metre, so it reads as absent. Layer 2 has cloud type 7,
    // out of range, and a coverage of 0.09.
    setLayer(base, 0, 1000); setLayer(top, 0, 2000); setLayer(type, 0, 2); setLayer(coverage, 0, 3.0);
    setLayer(base, 1, 0.4); setLayer(top, 1, 0.9); setLayer(type, 1, 1); setLayer(coverage, 1, 6.0);
    setLayer(base, 2, 3000); setLayer(top, 2, 3500); setLayer(type, 2, 7); setLayer(coverage, 2, 0.09);
    XplmHost::setScalar("sim/weather/rain_percent", 0.3);
    const char *altitude = WeatherLayerNames[4], *direction = WeatherLayerNames[5], *speed = WeatherLayerNames[6],
               *turbulence = WeatherLayerNames[7], *shearDirection = WeatherLayerNames[8],
               *shearSpeed = WeatherLayerNames[9];
    setLayer(altitude, 0, 500); setLayer(direction, 0, 270.4); setLayer(speed, 0, 20); setLayer(turbulence, 0, 0.3);
    setLayer(shearDirection, 0, 45); setLayer(shearSpeed, 0, 5);
    setLayer(altitude, 1, 0); setLayer(speed, 1, 10);
    // Wind layer 1 has altitude 0 and wind layer 2 a speed of −1, so both read as absent.
    setLayer(altitude, 2, 1000); setLayer(speed, 2, -1);
    XplmHost::setScalar("sim/weather/barometer_sealevel_inhg", 29.92);
    XplmHost::setScalar("sim/weather/visibility_reported_m", 10000);
    XplmHost::setScalar("sim/weather/temperature_sealevel_c", -15.7);

    const QByteArray record = refreshed(XpInstructor::Weather);
    // The refreshed flags are 0x7d, and the CRC is taken with them as 0x7c, leaving out bit 0, the
    // refresh request.
    QCOMPARE(quint8(record[101]), quint8(0x7d));
    QCOMPARE(at<quint32>(record, 97), crcOf(record, 97, 101, 0x7c));
    QCOMPARE(quint8(record[0]), quint8(1));
    // Cloud 0: feet, type, half cover, rain 30 % (code 3).
    QCOMPARE(quint8(record[1]), quint8(1));
    // 1000 m is 3281 ft and 2000 m is 6562 ft. Coverage 3.0 gives class 2, and rain 0.3 gives code
    // 3.
    QCOMPARE(at<quint32>(record, 2), 3281u);
    QCOMPARE(at<quint32>(record, 6), 6562u);
    QCOMPARE(quint8(record[10]), quint8(2));
    QCOMPARE(quint8(record[11]), quint8(2));
    QCOMPARE(quint8(record[12]), quint8(3));
    // Cloud 1 below one metre: absent, all zero.
    QCOMPARE(record.mid(13, 12), QByteArray(12, '\0'));
    // Cloud 2: a type out of range reads 0; coverage giving exactly 1 reads class 0.
    QCOMPARE(quint8(record[25]), quint8(1));
    QCOMPARE(quint8(record[34]), quint8(0));
    QCOMPARE(quint8(record[35]), quint8(0));
    QCOMPARE(quint8(record[36]), quint8(0));
    // Wind 0; wind 1 without altitude and wind 2 with a negative speed are absent.
    QCOMPARE(quint8(record[37]), quint8(1));
    // 500 m is 1640 ft, and the direction 270.4 truncates to 270.
    QCOMPARE(at<quint32>(record, 38), 1640u);
    QCOMPARE(at<quint16>(record, 42), quint16(270));
    QCOMPARE(at<quint16>(record, 44), quint16(20));
    QCOMPARE(quint8(record[46]), quint8(2));
    QCOMPARE(at<quint16>(record, 47), quint16(5));
    QCOMPARE(quint8(record[49]), quint8(2));
    QCOMPARE(record.mid(50, 26), QByteArray(26, '\0'));
    QCOMPARE(at<float>(record, 76), 29.92f);
    // 29.92 inHg is kept as a float and also read as 1013 hPa. 10000 m reads as 5.4 nautical
    // miles, and −15.7 °C truncates toward zero to −15.
    QCOMPARE(at<quint16>(record, 80), quint16(1013));
    QCOMPARE(quint8(record[82]), quint8(3));
    QCOMPARE(at<float>(record, 87), 5.4f);
    QCOMPARE(quint8(record[91]), quint8(4));
    QCOMPARE(at<qint16>(record, 92), qint16(-15));
    QCOMPARE(quint8(record[96]), quint8(1));
}

// Read back and written with the apply bit: every section reaches X-Plane.
void TstXpInstructor::weatherWrittenBack()
{
    QByteArray record = refreshed(XpInstructor::Weather);
    // 0x7f selects every section and applies, writing back the values just read.
    record[101] = char(0x7f);
    const long regenerations = command("sim/operation/regen_weather").onces;
    const quint32 applies = counter(5);
    write(XpInstructor::Weather, record);
    instructorPass();
    QCOMPARE(counter(5), applies + 1);
    QCOMPARE(command("sim/operation/regen_weather").onces, regenerations + 1);
    const char *base = WeatherLayerNames[0], *top = WeatherLayerNames[1], *type = WeatherLayerNames[2],
               *coverage = WeatherLayerNames[3];
    // Feet go back to metres: 3281 × 0.3048. Coverage class 2 gives 0.5 × 6. Rain code 3 gives
    // 0.5.
    QCOMPARE(layerValue(base, 0), float(3281 * 0.3048));
    QCOMPARE(layerValue(top, 0), float(6562 * 0.3048));
    QCOMPARE(layerValue(coverage, 0), 0.5f * 6.0f);
    QCOMPARE(floatValue("sim/weather/rain_percent"), 0.5f);
    // An absent layer stays as X-Plane had it.
    QCOMPARE(layerValue(base, 1), 0.4f);
    QCOMPARE(layerValue(type, 1), 1.0f);
    QCOMPARE(layerValue(coverage, 1), 6.0f);
    // Layer 2 was read with type 0 and class 0, and those zeros are written.
    QCOMPARE(layerValue(type, 2), 0.0f);
    QCOMPARE(layerValue(coverage, 2), 0.0f);
    // Winds: N knots arrive a hair below N; absent layers get -0.51 m/s, in knots.
    const char *altitude = WeatherLayerNames[4], *speed = WeatherLayerNames[6];
    QCOMPARE(layerValue(speed, 0), 20.0f / 1.943845f * 1.94384f);
    QVERIFY(layerValue(speed, 0) < 20.0f);
    // Absent winds are written with a speed of −0.51 m/s, converted to knots, while wind 2's
    // altitude, 1000, stays.
    QCOMPARE(layerValue(speed, 1), -0.51f * 1.94384f);
    QCOMPARE(layerValue(speed, 2), -0.51f * 1.94384f);
    QCOMPARE(layerValue(altitude, 2), 1000.0f);
    QCOMPARE(layerValue(WeatherLayerNames[7], 0), 0.5f);
    QCOMPARE(layerValue(WeatherLayerNames[8], 0), 60.0f);
    // Both pressure bits: the hectopascals win.
    QCOMPARE(floatValue("sim/weather/barometer_sealevel_inhg"), float(1013) * 0.02953f);
    QCOMPARE(floatValue("sim/weather/visibility_reported_m"), float(double(5.4f) * 1852.0));
    QCOMPARE(floatValue("sim/weather/temperature_sealevel_c"), -15.0f);
    // The absent wind reads absent again.
    const QByteArray again = refreshed(XpInstructor::Weather);
    // Wind layer 2, at offset 63, was written with a negative speed and still reads as absent.
    QCOMPARE(quint8(again[63]), quint8(0));
}

void TstXpInstructor::weatherEdges()
{
    const char *base = WeatherLayerNames[0], *top = WeatherLayerNames[1], *coverage = WeatherLayerNames[3];
    // Rain 0 reads code 1, rain giving 1 reads 0; coverage 2 % reads class 1.
    setLayer(base, 0, 100); setLayer(top, 0, 200); setLayer(coverage, 0, 0.12);
    XplmHost::setScalar("sim/weather/rain_percent", 0);
    // With rain 0 the code reads 1. Coverage 0.12 (2 % of 6) reads class 1. Rain 0.015 reads code
    // 0.
    QCOMPARE(quint8(refreshed(XpInstructor::Weather)[12]), quint8(1));
    QCOMPARE(quint8(refreshed(XpInstructor::Weather)[11]), quint8(1));
    XplmHost::setScalar("sim/weather/rain_percent", 0.015);
    QCOMPARE(quint8(refreshed(XpInstructor::Weather)[12]), quint8(0));
    // A negative altitude is kept as its two's complement; written back it is a huge height.
    setLayer(base, 0, -100);
    QByteArray record = refreshed(XpInstructor::Weather);
    // −100 m is −328 ft, stored in the unsigned field as its two's complement.
    QCOMPARE(at<qint32>(record, 2), qint32(-328));
    // No section bit: nothing set, the weather still regenerated.
    const long regenerations = command("sim/operation/regen_weather").onces;
    setLayer(base, 0, 111);
    // Only the apply bit: no section is written, so the base stays 111, yet regen_weather still
    // runs once.
    record[101] = char(0x02);
    write(XpInstructor::Weather, record);
    instructorPass();
    QCOMPARE(layerValue(base, 0), 111.0f);
    QCOMPARE(command("sim/operation/regen_weather").onces, regenerations + 1);
    record[101] = char(0x02 | 0x04);
    write(XpInstructor::Weather, record);
    instructorPass();
    // The cloud bit 0x04 writes the field back as unsigned: 2^32 − 328 = 4294966968 ft, times
    // 0.3048.
    QCOMPARE(layerValue(base, 0), float(4294966968.0 * 0.3048));
}

void TstXpInstructor::position()
{
    // Latitude z / 1000, longitude x / 1000, altitude y in the stand-in.
    XplmHost::setScalar("sim/flightmodel/position/local_x", 8500);
    XplmHost::setScalar("sim/flightmodel/position/local_y", 304.8);
    XplmHost::setScalar("sim/flightmodel/position/local_z", 47250);
    XplmHost::setScalar("sim/flightmodel/failures/onground_any", 1);
    XplmHost::setScalar("sim/flightmodel/position/psi", 90);
    XplmHost::setScalar("sim/flightmodel/position/true_airspeed", 50);
    XplmHost::setScalar("sim/flightmodel/position/theta", 2.5);
    XplmHost::setScalar("sim/flightmodel/position/phi", -10);
    XplmHost::setScalar("sim/flightmodel/position/magnetic_variation", -3);
    QByteArray record = refreshed(XpInstructor::Position);
    QCOMPARE(quint8(record[0]), quint8(1));
    QCOMPARE(at<float>(record, 1), 47.25f);
    // local_x 8500 / 1000 gives 8.5. 304.8 m reads as 1000 ft, and 50 m/s as 97.19 kt.
    QCOMPARE(at<float>(record, 5), 8.5f);
    QCOMPARE(at<float>(record, 9), float(304.8 / 0.3048));
    QCOMPARE(at<float>(record, 13), 90.0f);
    QCOMPARE(at<float>(record, 17), float(50.0 * 1.94384));
    QCOMPARE(at<float>(record, 21), 2.5f);
    QCOMPARE(at<float>(record, 25), -10.0f);
    // The magnetic variation of −3 reads with its sign flipped, as 3.0.
    QCOMPARE(at<float>(record, 29), 3.0f);
    QCOMPARE(quint8(record[41]), quint8(0x01));
    QCOMPARE(quint8(record[42]), quint8(0));
    QCOMPARE(at<quint32>(record, 37), crcOf(record, 37, 41, 0));

    // Only the apply bit (bit 2 means nothing): paused and placed where it is.
    struct Case { quint8 flags; QString placed; };
    // In each row the apply bit pauses and places the aircraft once. The third row moves latitude
    // and longitude, heading 180 and 100 kt = 51.4444 m/s, while the altitude stays at 304.8.
    const Case cases[] = {
        {0x02 | 0x04, "47.25 8.5 304.8 90 50"},
        {0x02 | 0x20, "47.25 8.5 304.8 90 50"},
        {0x02 | 0x08 | 0x10 | 0x40 | 0x80, "12.5 -3.25 304.8 180 51.4444"},
    };
    QByteArray in(43, '\0');
    put<float>(in, 1, 12.5f);
    put<float>(in, 5, -3.25f);
    put<float>(in, 9, 1000.0f);
    put<float>(in, 13, 180.0f);
    put<float>(in, 17, 100.0f);
    for (const Case &c : cases) {
        in[41] = char(c.flags);
        // The aircraft's state and sim_speed are reset before each row, so every placement and
        // pause is measured from the same start.
        XplmHost::setScalar("sim/flightmodel/position/local_x", 8500);
        XplmHost::setScalar("sim/flightmodel/position/local_y", 304.8);
        XplmHost::setScalar("sim/flightmodel/position/local_z", 47250);
        XplmHost::setScalar("sim/flightmodel/position/psi", 90);
        XplmHost::setScalar("sim/flightmodel/position/true_airspeed", 50);
        XplmHost::setScalar("sim/time/sim_speed", 1);
        const long placements = XplmHost::placementCount();
        write(XpInstructor::Position, in);
        // The log is cleared after the write, so only calls made by the pass are checked.
        XplmHost::clearCallLog();
        instructorPass();
        QCOMPARE(XplmHost::placementCount(), placements + 1);
        const QStringList log = calls();
        const qsizetype pause = log.indexOf(QStringLiteral("XPLMCommandOnce sim/operation/pause_on"));
        const QStringList placed = log.filter(QStringLiteral("XPLMPlaceUserAtLocation"));
        QCOMPARE(placed, QStringList{QStringLiteral("XPLMPlaceUserAtLocation ") + c.placed});
        // Pausing comes before placing: pause_on must appear in the log, earlier than the single
        // placement call.
        QVERIFY(pause >= 0 && pause < log.indexOf(placed.first()));
        QCOMPARE(scalar("sim/time/sim_speed"), 0.0);
    }
}

void TstXpInstructor::fuelRefresh()
{
    // Six tanks: four slots, totals over all six.
    setTanks(6, 1000, {0.3f, 0.3f, 0.1f, 0.1f, 0.1f, 0.1f}, {150, 150, 50, 25, 100, 25});
    QByteArray record = refreshed(XpInstructor::Fuel);
    QCOMPARE(quint8(record[0]), quint8(4));
    QCOMPARE(at<float>(record, 1), 100.0f);
    QCOMPARE(at<float>(record, 5), 1000.0f);
    const char *names[] = {"Left", "Right", "Aux Left", "Aux Right"};
    for (int slot = 0; slot < 4; ++slot) {
        const int o = 9 + slot * 46;
        QCOMPARE(quint8(record[o]), quint8(1));
        // Each slot carries its name in a 33-byte zero-padded field at slot offset 1.
        QCOMPARE(QByteArray(record.constData() + o + 1), QByteArray(names[slot]));
        QCOMPARE(record.mid(o + 1 + int(std::strlen(names[slot])), 32 - int(std::strlen(names[slot]))),
                 QByteArray(32 - int(std::strlen(names[slot])), '\0'));
        QCOMPARE(quint8(record[o + 45]), quint8(0));
    }
    QCOMPARE(at<float>(record, 9 + 33), 0.3f);
    QCOMPARE(at<float>(record, 9 + 41), 150.0f);
    // Slot 0 holds 150 of 300, which is 50 %. Slot 3, at offset 147, holds 25 of 100, which is 25
    // %.
    QCOMPARE(at<float>(record, 9 + 37), 150.0f / (0.3f * 1000.0f) * 100.0f);
    QCOMPARE(at<float>(record, 147 + 37), 25.0f / (0.1f * 1000.0f) * 100.0f);
    // 500 of 1000 gives a total of 500 and an overall percentage of 50.
    QCOMPARE(at<float>(record, 197), 500.0f);
    QCOMPARE(at<float>(record, 193), 50.0f);
    QCOMPARE(quint8(record[205]), quint8(0x01));
    QCOMPARE(at<quint32>(record, 201), crcOf(record, 201, 205, 0));
    // Two tanks: slots 2 and 3 absent and unnamed.
    setTanks(2, 500, {0.5f, 0.5f}, {100, 200});
    record = refreshed(XpInstructor::Fuel);
    // Slots 2 and 3, offsets 101 to 192, are all zero. The total is 100 + 200 = 300.
    QCOMPARE(record.mid(101, 92), QByteArray(92, '\0'));
    QCOMPARE(at<float>(record, 197), 300.0f);
    // No capacity: no percentages to tell, no infinities.
    setTanks(1, 0, {0}, {10});
    record = refreshed(XpInstructor::Fuel);
    // With capacity 0 the percentages read 0, not infinity or NaN, while the mass of 10 still
    // counts.
    QCOMPARE(at<float>(record, 9 + 37), 0.0f);
    QCOMPARE(at<float>(record, 193), 0.0f);
    QCOMPARE(at<float>(record, 197), 10.0f);
}

void TstXpInstructor::fuelApply_data()
{
    QTest::addColumn<int>("slotCount");
    QTest::addColumn<quint8>("flags");
    QTest::addColumn<QList<float>>("tankFields");  // per slot: selection, fill, mass
    QTest::addColumn<float>("percent");
    QTest::addColumn<float>("total");
    QTest::addColumn<QList<double>>("masses");     // the six tanks afterwards
    QTest::addColumn<bool>("counted");
    // Twelve zeros, three fields for each of four slots, so no tank is selected on its own.
    const QList<float> none{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // Six tanks of capacity 100, 100, 50, 50, 50, 50 (total 400), each holding 10 before.
    QTest::newRow("percentage 150 fills all six") << 4 << quint8(0x06) << none << 150.0f << 0.0f
                                                  << QList<double>{100, 100, 50, 50, 50, 50} << false;
    // With flags 0x0a (apply and bit 3), 900 exceeds the capacity of 400, so every tank is filled
    // to its capacity.
    QTest::newRow("mass above capacity fills all six") << 4 << quint8(0x0a) << none << 0.0f << 900.0f
                                                       << QList<double>{100, 100, 50, 50, 50, 50} << false;
    // With flags 0x0e both bit 2 and bit 3 are set. The percentage wins, and 50 % fills each tank
    // to half its capacity.
    QTest::newRow("both bits: the percentage") << 4 << quint8(0x0e) << none << 50.0f << 900.0f
                                               << QList<double>{50, 50, 25, 25, 25, 25} << false;
    // Slot 0 with selection 1 at 120 % clamps to 100. Slot 1 with selection 2 and 999 clamps to
    // 100. Slot 2 has selection 0 and keeps 10. Slot 3 with selection 1 at 50 % of 50 gives 25.
    // Tanks 4 and 5 keep 10.
    QTest::newRow("per tank: fill, mass, neither, fill 120")
        << 4 << quint8(0x02) << QList<float>{1, 120, 0, 2, 0, 999, 0, 10, 70, 1, 50, 0} << 0.0f << 0.0f
        << QList<double>{100, 100, 10, 25, 10, 10} << true;
    QTest::newRow("slot count not 4: nothing") << 3 << quint8(0x06) << none << 50.0f << 0.0f
                                               << QList<double>{10, 10, 10, 10, 10, 10} << false;
    QTest::newRow("no apply bit: nothing") << 4 << quint8(0x04) << none << 50.0f << 0.0f
                                           << QList<double>{10, 10, 10, 10, 10, 10} << false;
    const float nan = std::nanf("");
    QTest::newRow("not a number sets nothing") << 4 << quint8(0x06) << none << nan << 0.0f
                                               << QList<double>{10, 10, 10, 10, 10, 10} << false;
    // A NaN fill or an infinite mass leaves those tanks at 10, yet the row still counts as an
    // apply.
    QTest::newRow("per tank not a number") << 4 << quint8(0x02) << QList<float>{1, nan, 0, 2, 0, INFINITY, 0, 0, 0, 0, 0, 0}
                                           << 0.0f << 0.0f << QList<double>{10, 10, 10, 10, 10, 10} << true;
    QTest::newRow("negative mass passes") << 4 << quint8(0x02) << QList<float>{2, 0, -5, 0, 0, 0, 0, 0, 0, 0, 0, 0}
                                          << 0.0f << 0.0f << QList<double>{-5, 10, 10, 10, 10, 10} << true;
}

void TstXpInstructor::fuelApply()
{
    QFETCH(int, slotCount);
    QFETCH(quint8, flags);
    QFETCH(QList<float>, tankFields);
    QFETCH(float, percent);
    QFETCH(float, total);
    QFETCH(QList<double>, masses);
    QFETCH(bool, counted);
    // The tank capacities are 100, 100, 50, 50, 50 and 50, each holding 10 before the row's record
    // is applied.
    setTanks(6, 400, {0.25f, 0.25f, 0.125f, 0.125f, 0.125f, 0.125f}, {10, 10, 10, 10, 10, 10});
    QByteArray in(206, '\0');
    in[0] = char(slotCount);
    for (int slot = 0; slot < 4; ++slot) {
        const int o = 9 + slot * 46;
        in[o] = 1;
        // Each slot's selection byte sits at slot offset 45, its fill percentage at 37 and its
        // mass at 41.
        in[o + 45] = char(quint8(tankFields[slot * 3]));
        put<float>(in, o + 37, tankFields[slot * 3 + 1]);
        put<float>(in, o + 41, tankFields[slot * 3 + 2]);
    }
    put<float>(in, 193, percent);
    put<float>(in, 197, total);
    in[205] = char(flags);
    const quint32 applies = counter(7);
    write(XpInstructor::Fuel, in);
    instructorPass();
    for (int i = 0; i < 6; ++i)
        QCOMPARE(elementValue(Tanks, i), masses[i]);
    // Counter 7 rises by one only in the rows marked counted.
    QCOMPARE(counter(7), applies + (counted ? 1 : 0));
}

// Wrong CRCs are ignored; unknown selection bits select nothing; a record is applied once.
void TstXpInstructor::badRecords()
{
    XplmHost::setScalar("sim/time/local_date_days", 7);
    XplmHost::setScalar("sim/time/use_system_time", 0);
    QByteArray in(17, '\xff');
    put<quint32>(in, 12, 0xdeadbeef);
    // Bad CRC, and the unknown bit 0x80 selects nothing. Bit 5, with the 0xffff from the filled
    // bytes, sets the date to 65535, while use_system_time stays 0.
    in[16] = char(0x02 | 0x80 | 0x20);
    write(XpInstructor::DateTime, in);
    instructorPass();
    QCOMPARE(scalar("sim/time/local_date_days"), 65535.0);
    QCOMPARE(scalar("sim/time/use_system_time"), 0.0);
    // Simulation bits 5 to 7 select nothing.
    XplmHost::setScalar("sim/time/sim_speed", 2);
    const long toggles = command("sim/operation/freeze_toggle").onces;
    QByteArray simulation(12, '\0');
    // With only the apply bit and bits 5 to 7, sim_speed stays 2 and freeze does not toggle.
    simulation[11] = char(0x02 | 0xe0);
    write(XpInstructor::Simulation, simulation);
    instructorPass();
    QCOMPARE(scalar("sim/time/sim_speed"), 2.0);
    QCOMPARE(command("sim/operation/freeze_toggle").onces, toggles);
    // A weather record of huge and non-numbers: pressure and visibility stay.
    XplmHost::setScalar("sim/weather/barometer_sealevel_inhg", 30);
    XplmHost::setScalar("sim/weather/visibility_reported_m", 8000);
    QByteArray weather(102, '\0');
    put<float>(weather, 76, std::nanf(""));
    weather[82] = 1;
    put<float>(weather, 87, INFINITY);
    // A NaN inHg, the byte at offset 82 and infinite visibility are all selected, but neither
    // pressure nor visibility changes.
    weather[101] = char(0x02 | 0x10 | 0x20 | 0x80);
    write(XpInstructor::Weather, weather);
    instructorPass();
    QCOMPARE(scalar("sim/weather/barometer_sealevel_inhg"), 30.0);
    QCOMPARE(scalar("sim/weather/visibility_reported_m"), 8000.0);
    // A position of non-numbers: placed where the aircraft is.
    XplmHost::setScalar("sim/flightmodel/position/local_z", 1000);
    QByteArray position(43, '\0');
    put<float>(position, 1, std::nanf(""));
    put<float>(position, 9, -INFINITY);
    // A NaN latitude and −INFINITY altitude leave the placement at the current position, latitude
    // 1000 / 1000 = 1.
    position[41] = char(0x02 | 0x08 | 0x20);
    write(XpInstructor::Position, position);
    XplmHost::clearCallLog();
    instructorPass();
    const QStringList placed = calls().filter(QStringLiteral("XPLMPlaceUserAtLocation"));
    QCOMPARE(placed.size(), 1);
    QVERIFY2(placed.first().startsWith(QStringLiteral("XPLMPlaceUserAtLocation 1 ")), qPrintable(placed.first()));
    // Non-numbers from X-Plane leave integer fields at 0.
    XplmHost::setScalar("sim/time/local_time_sec", std::nan(""));
    XplmHost::setScalar("sim/time/zulu_time_sec", 1e30);
    const QByteArray record = refreshed(XpInstructor::DateTime);
    QCOMPARE(at<quint32>(record, 1), 0u);
    // NaN local time gives 0. 1e30 zulu saturates at 0x7fffffff instead of wrapping.
    QCOMPARE(at<quint32>(record, 5), 0x7fffffffu);
}

QTEST_GUILESS_MAIN(TstXpInstructor)
#include "tst_xpinstructor.moc"
