/*
 * Qt Test suite for the scripting math helpers: point curves (MathProportional, MathAxis), encoder
 * acceleration, clamping and angle wrapping, exponential and weighted filters, PID, smoothing and
 * an elapsed timer. Each helper is tested on its own with worked numbers and with inputs that
 * break simple formulas: NaN, infinities, empty or one-point curves, a zero time step and results
 * beyond the int range. None of the tests needs a window.
 */
#include "service/scripting/ElapsedTimer.h"
#include "service/scripting/MathAxis.h"
#include "service/scripting/MathEncoder.h"
#include "service/scripting/MathEnvelope.h"
#include "service/scripting/MathExponentialFilter.h"
#include "service/scripting/MathFunctions.h"
#include "service/scripting/MathPID.h"
#include "service/scripting/MathProportional.h"
#include "service/scripting/MathSmooth.h"
#include "service/scripting/MathWeightedAverage.h"

#include <QTest>

#include <cmath>
#include <limits>

namespace {

constexpr double qnan = std::numeric_limits<double>::quiet_NaN();
constexpr double qinf = std::numeric_limits<double>::infinity();
constexpr float qnanf = std::numeric_limits<float>::quiet_NaN();
constexpr float qinff = std::numeric_limits<float>::infinity();

// Three points, giving slope 0.5 from 0 to 100 and slope 1.5 from 100 to 200.
MathProportional curve()
{
    MathProportional p;
    p.append(0, 0);
    p.append(100, 50);
    p.append(200, 200);
    return p;
}

} // namespace

class TestMathHelpers : public QObject
{
    Q_OBJECT

private slots:
    // calc interpolates along the segments and holds the end values outside them; trunc returns
    // the y of the nearest point. At 149 calc gives 50 + 49 * 1.5 = 123.5 and trunc the point at
    // 100; at 150, midway, trunc takes the point at 200. NaN gives the first point's value.
    void proportional_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("calc");
        QTest::addColumn<double>("trunc");
        QTest::newRow("50") << 50.0 << 25.0 << 50.0; // the midpoint goes to the upper point
        QTest::newRow("149") << 149.0 << 123.5 << 50.0;
        QTest::newRow("150") << 150.0 << 125.0 << 200.0;
        QTest::newRow("below") << -5.0 << 0.0 << 0.0;
        QTest::newRow("above") << 250.0 << 200.0 << 200.0;
        QTest::newRow("first point") << 0.0 << 0.0 << 0.0;
        QTest::newRow("last point") << 200.0 << 200.0 << 200.0;
        QTest::newRow("-inf") << -qinf << 0.0 << 0.0;
        QTest::newRow("inf") << qinf << 200.0 << 200.0;
        QTest::newRow("nan") << qnan << 0.0 << 0.0;
    }

    void proportional()
    {
        QFETCH(double, x);
        QFETCH(double, calc);
        QFETCH(double, trunc);
        const MathProportional p = curve();
        QCOMPARE(p.calc(x), calc);
        QCOMPARE(p.trunc(x), trunc);
    }

    // With no points both results are 0; with one point the curve runs from the origin to it, 0
    // below and the point's y above.
    void proportionalDegenerate()
    {
        MathProportional p;
        QCOMPARE(p.calc(10), 0.0);
        QCOMPARE(p.trunc(10), 0.0);

        p.append(100, 50); // one point: a line through the origin
        QCOMPARE(p.calc(50), 25.0);
        QCOMPARE(p.calc(-1), 0.0);
        QCOMPARE(p.calc(101), 50.0);
        QCOMPARE(p.trunc(50), 25.0);

        MathProportional atZero;
        atZero.append(0, 5);
        QCOMPARE(atZero.calc(0), 5.0);
        QCOMPARE(atZero.calc(1), 5.0);
        QCOMPARE(atZero.calc(-1), 0.0);

        MathProportional step; // two points at one x divide by nothing
        step.append(0, 0);
        step.append(100, 50);
        step.append(100, 80);
        step.append(200, 100);
        // At a repeated x the first point's y is used; 150 lies between (100, 80) and (200, 100),
        // giving 90.
        QCOMPARE(step.calc(100), 50.0);
        QCOMPARE(step.calc(150), 90.0);
        QVERIFY(std::isfinite(step.trunc(100)));

        // clean() drops every point, after which calc is 0 again.
        p.clean();
        QCOMPARE(p.count(), 0);
        QCOMPARE(p.calc(50), 0.0);
    }

    // The default maximum input is 1023; when inverted, results match those for maximum minus the
    // input, so 1000 acts as 23 and trunc picks the point at 0.
    void axis()
    {
        MathAxis axis;
        QCOMPARE(axis.maximum(), quint16(1023));
        axis.append(0, 0);
        axis.append(1023, 1);
        QCOMPARE(axis.calc(0), 0.0);
        axis.setInverter(true);
        QCOMPARE(axis.calc(0), 1.0);
        QCOMPARE(axis.calc(1023), 0.0);
        QCOMPARE(axis.trunc(1000), 0.0);
        axis.clean();
        QCOMPARE(axis.calc(5), 0.0);
    }

    // Within revDelay ms, steps are multiplied by revDelay / elapsed * revSpeed with the fraction
    // dropped: 20 ms gives 1 * 5 * 2 = 10, 99 ms gives 2.02, so 2, and 0.6 becomes 0. Elapsed 0
    // counts as 1 ms (200); at or past the delay steps come back unchanged; results past the int
    // range clamp; a non-finite factor leaves steps as they are.
    void encoder_data()
    {
        QTest::addColumn<int>("steps");
        QTest::addColumn<double>("revDelay");
        QTest::addColumn<double>("revSpeed");
        QTest::addColumn<qint64>("elapsed");
        QTest::addColumn<int>("expected");
        QTest::newRow("20 ms") << 1 << 100.0 << 2.0 << qint64(20) << 10;
        QTest::newRow("99 ms") << 1 << 100.0 << 2.0 << qint64(99) << 2;
        QTest::newRow("100 ms") << 1 << 100.0 << 2.0 << qint64(100) << 1;
        QTest::newRow("slow") << -3 << 100.0 << 2.0 << qint64(5000) << -3;
        QTest::newRow("negative steps") << -2 << 100.0 << 2.0 << qint64(20) << -20;
        QTest::newRow("factor below 1") << 3 << 100.0 << 0.1 << qint64(50) << 0;
        QTest::newRow("same millisecond") << 1 << 100.0 << 2.0 << qint64(0) << 200;
        QTest::newRow("huge factor clamps") << 1000 << 1e12 << 1e6 << qint64(1) << std::numeric_limits<int>::max();
        QTest::newRow("huge negative clamps") << -1000 << 1e300 << 2.0 << qint64(1) << std::numeric_limits<int>::min();
        QTest::newRow("inf speed") << 4 << 100.0 << qinf << qint64(10) << 4;
        QTest::newRow("nan delay") << 4 << qnan << 2.0 << qint64(10) << 4;
    }

    void encoder()
    {
        QFETCH(int, steps);
        QFETCH(double, revDelay);
        QFETCH(double, revSpeed);
        QFETCH(qint64, elapsed);
        QFETCH(int, expected);
        QCOMPARE(MathEncoder::accelerate(steps, revDelay, revSpeed, elapsed), expected);
    }

    // With the default delay of 0 calc returns the steps, negated when inverted; negating int's
    // minimum clamps to its maximum.
    void encoderWithoutAcceleration()
    {
        MathEncoder encoder;
        for (int i = 0; i < 5; ++i)
            QCOMPARE(encoder.calc(3), 3);
        encoder.inverter = true;
        QCOMPARE(encoder.calc(3), -3);
        QCOMPARE(encoder.calc(std::numeric_limits<int>::min()), std::numeric_limits<int>::max());
        encoder.revSpeed = 2; // delay still 0: no acceleration
        QCOMPARE(encoder.calc(3), -3);
        encoder.inverter = false;
        encoder.revDelay = 1e9; // every call within a second: accelerated
        QVERIFY(encoder.calc(1) > 1);
    }

    // range clamps a value to [min, max], testing min first, so min above max yields min; NaN
    // passes through unchanged.
    void envelope()
    {
        MathEnvelope env;
        double x = 5;
        env.range(x);
        QCOMPARE(x, 0.0); // min and max start at 0
        env.min = 10;
        env.max = 20;
        for (auto [in, out] : {std::pair{5.0, 10.0}, {25.0, 20.0}, {15.0, 15.0}, {-qinf, 10.0}, {qinf, 20.0}}) {
            x = in;
            env.range(x);
            QCOMPARE(x, out);
        }
        x = qnan;
        env.range(x);
        QVERIFY(std::isnan(x));
        env.min = 30; // min tested first
        x = 25;
        env.range(x);
        QCOMPARE(x, 30.0);

        // The static helpers clamp a variable of their own integer type in place.
        quint16 u = 5000;
        MathEnvelope::rangeUInt16(u, 0, 4096);
        QCOMPARE(u, quint16(4096));
        qint16 s = -40;
        MathEnvelope::rangeInt16(s, -10, 10);
        QCOMPARE(s, qint16(-10));
        qint32 i = std::numeric_limits<qint32>::max();
        MathEnvelope::rangeInt32(i, -5, 5);
        QCOMPARE(i, 5);
    }

    // Wraps any finite angle into [0, 360) with no negative zero: -30 becomes 330, and -3600030 is
    // 10000 turns less 30, so also 330.
    void degreeAngle_data()
    {
        QTest::addColumn<double>("in");
        QTest::addColumn<double>("out");
        QTest::newRow("-30") << -30.0 << 330.0;
        QTest::newRow("720") << 720.0 << 0.0;
        QTest::newRow("360") << 360.0 << 0.0;
        QTest::newRow("-360") << -360.0 << 0.0;
        QTest::newRow("359.5") << 359.5 << 359.5;
        QTest::newRow("-0") << -0.0 << 0.0;
        QTest::newRow("tiny negative") << -1e-20 << 0.0; // 360 - 1e-20 rounds to 360
        QTest::newRow("huge") << 1e300 << std::fmod(1e300, 360.0);
        QTest::newRow("large negative") << -3600030.0 << 330.0;
    }

    // The sign bit check rejects -0.0, which compares equal to 0.
    void degreeAngle()
    {
        QFETCH(double, in);
        QFETCH(double, out);
        MathEnvelope::degree_angle(in);
        QCOMPARE(in, out);
        QVERIFY(!std::signbit(in));
        QVERIFY(in >= 0 && in < 360);
    }

    void degreeAngleNotFinite()
    {
        for (double v : {qnan, qinf, -qinf}) {
            double x = v;
            MathEnvelope::degree_angle(x); // returns at once, value kept
            QCOMPARE(std::isnan(x), std::isnan(v));
            if (!std::isnan(v))
                QCOMPARE(x, v);
        }
    }

    // The first value is taken as it is, then each update moves by alpha times the difference: 10
    // + 0.5 * 10 = 15. Non-finite inputs are dropped.
    void filters()
    {
        MathExponentialFilter f(0.5f);
        QCOMPARE(f.update(10), 10.0f);
        QCOMPARE(f.update(20), 15.0f);
        QCOMPARE(f.update(qnanf), 15.0f); // dropped, the filter keeps its value
        QCOMPARE(f.update(qinff), 15.0f);
        QCOMPARE(f.update(15), 15.0f);
        f.setAlpha(qnanf);
        // A NaN alpha is ignored: 15 + 0.5 * 10 = 20 shows 0.5 still in use.
        QCOMPARE(f.update(25), 20.0f);

        // A dropped NaN leaves 0; the first real value 8 is taken as it is, then 8 + 0.25 * 8 =
        // 10; weight 1 follows the input.
        MathWeightedAverage w(0.25f);
        QCOMPARE(w.update(qnanf), 0.0f);
        QCOMPARE(w.update(8), 8.0f);
        QCOMPARE(w.update(16), 10.0f);
        w.setWeight(1.0f);
        QCOMPARE(w.update(3), 3.0f);

        MathExponentialFilter c(0.5f);
        QCOMPARE(c.updateCircular(350), 350.0f); // the first value is not wrapped
        // 10 is taken as 20 past 350, so half of that lands on 360, wrapped to 0.
        QCOMPARE(c.updateCircular(10), 0.0f);   // the short way across 0
        QCOMPARE(c.updateCircular(-20), 350.0f); // -10 wrapped

        MathExponentialFilter big(0.5f);
        QCOMPARE(big.updateCircular(720), 720.0f);
        const float v = big.updateCircular(3e38f); // bounded work for any value
        QVERIFY(v >= 0.0f && v < 360.0f);
        QCOMPARE(big.updateCircular(qnanf), v);
        QCOMPARE(big.updateCircular(-qinff), v);
    }

    // Equality within a tolerance that scales with the values: 0.5 apart at 100000 passes, while
    // 1e-6 apart at 0 does not; NaN never equals anything.
    void isEqual()
    {
        QVERIFY(MathFunctions::isEqual(100000, 100000.5));
        QVERIFY(!MathFunctions::isEqual(0, 0.000001));
        QVERIFY(MathFunctions::isEqual(0, 0));
        QVERIFY(!MathFunctions::isEqual(1, 2));
        QVERIFY(!MathFunctions::isEqual(qnan, qnan));
        QVERIFY(!MathFunctions::isEqual(qinf, qinf)); // qinf - qinf is NaN
    }

    void pid()
    {
        MathPID pid;
        QCOMPARE(pid.calculate(5, 0), 0.0); // every setting 0, dt 0 divides by nothing
        pid.define(1, 10, -10, 1, 0, 0);
        // The output is clamped to the second and third define() arguments, here 10 and -10.
        QCOMPARE(pid.calculate(5, 0), 5.0);
        QCOMPARE(pid.calculate(50, 0), 10.0);
        QCOMPARE(pid.calculate(-50, 0), -10.0);

        MathPID full;
        full.define(0.5, 100, -100, 2, 1, 0.5);
        // e = 4: integral 2, derivative 8 -> 1*2 + 2*4 + 0.5*8 = 14
        QCOMPARE(full.calculate(4, 0), 14.0);
        // e = 2: integral 3, derivative -4 -> 3 + 4 - 2 = 5
        QCOMPARE(full.calculate(4, 2), 5.0);

        // With a first define() argument of 0 only the proportional term counts: 1 * 3 = 3.
        MathPID zeroDt;
        zeroDt.define(0, 10, -10, 1, 1, 1);
        QCOMPARE(zeroDt.calculate(3, 0), 3.0);
    }

    // Each exec moves toward the target by the square root of distance times speed (step 1 here):
    // 0 goes to 10, then 10 + sqrt(90) is about 19.487.
    void smooth()
    {
        MathSmooth s;
        QCOMPARE(s.exec(5), 0.0); // speed and step 0: it never moves
        QCOMPARE(s.exec(0), 0.0);
        MathSmooth m;
        m.setSpeed(1);
        m.setStep(1);
        QCOMPARE(m.exec(100), 10.0);
        QVERIFY(qAbs(m.exec(100) - 19.4868329805) < 1e-9);
        QCOMPARE(m.exec(qnan), m.value()); // dropped
        QCOMPARE(m.exec(qinf), m.value());
        MathSmooth near;
        near.setSpeed(2);
        near.setStep(1);
        QCOMPARE(near.exec(1.5), 1.5); // within speed: snaps
        QCOMPARE(near.exec(-100), 1.5 - std::sqrt(101.5 * 2));

        MathSmooth negative;
        negative.setSpeed(-1); // counts as 1: never the root of a negative
        negative.setStep(1);
        QCOMPARE(negative.exec(100), 10.0);
    }

    // An unstarted timer reads 0 in every unit. The 19 ms bound leaves room for timer granularity
    // after a 20 ms wait, and seconds are whole milliseconds divided by 1000.
    void elapsedTimer()
    {
        ElapsedTimer t;
        QCOMPARE(t.miliseconds(), 0);
        QCOMPARE(t.nanoseconds(), 0);
        QCOMPARE(t.seconds(), 0);
        t.start();
        QTest::qWait(20);
        QVERIFY(t.miliseconds() >= 19);
        QVERIFY(t.nanoseconds() >= 19000000);
        QCOMPARE(t.seconds(), t.miliseconds() / 1000);
        t.restart();
        QVERIFY(t.miliseconds() < 19);
    }
};

// QTEST_GUILESS_MAIN creates only a core application, enough for these tests.
QTEST_GUILESS_MAIN(TestMathHelpers)
#include "tst_mathhelpers.moc"
