// The SimConnect plug-in's build rows and fixed tables.
#include "plugin/simconnect/DataTypeNames.h"
#include "plugin/simconnect/MathConvertion.h"
#include "plugin/core/MathEnvelope.h"
#include "plugin/simconnect/PluginBuild.h"
#include "plugin/core/SimIdentityTable.h"

#include <QTest>

#include <cmath>

class TstPluginTables : public QObject
{
    Q_OBJECT

private slots:
    void buildRowsNameTheirSimulator()
    {
        // There are exactly five build rows between begin and end.
        QCOMPARE(int(PluginBuild::end() - PluginBuild::begin()), 5);
        for (const PluginBuild *build = PluginBuild::begin(); build != PluginBuild::end(); ++build) {
            // Looking each row up by its own target must return that very row. A duplicate target
            // would make the later row fail.
            QCOMPARE(PluginBuild::byTarget(build->target), build);
            // The prefix "VePlugin" is eight characters. For example, "VePluginP3D4" leaves "P3D4"
            // and gives "SimConnectP3D4.dll".
            const QString suffix = QString::fromLatin1(build->target).mid(8);  // after "VePlugin"
            QCOMPARE(QString(build->libraryFile), "SimConnect" + suffix + ".dll");
            QCOMPARE(build->configFile(), "../data/config/VePlugin" + suffix + ".ini");
            QCOMPARE(build->logFile(), "../data/log/VePlugin" + suffix + ".log");
            QVERIFY(QString(build->description).endsWith(" - External"));
            // The banner text is the product of the build's identity row.
            QVERIFY(QString(build->bannerText).endsWith(SimIdentityTable::row(build->simulatorCode).product));
        }
        QCOMPARE(PluginBuild::byTarget("VePluginFS2024")->simulatorCode, 3u);
        QCOMPARE(PluginBuild::byTarget("VePluginP3D6")->simulatorCode, 9u);
        // An unknown target gives a null pointer.
        QVERIFY(!PluginBuild::byTarget("VePluginXP11"));
    }

    void identityRows()
    {
        // Each identity row's productId equals its index.
        for (quint32 row = 0; row < SimIdentityTable::RowCount; ++row)
            QCOMPARE(SimIdentityTable::row(row).productId, row);
        QCOMPARE(SimIdentityTable::row(2).majorVersion, 11u);
        QCOMPARE(QString(SimIdentityTable::row(12).product), "X-Plane 11");
        QCOMPARE(SimIdentityTable::row(14).manufacturerId, 4u);
        // An index past the table gives a row whose productId is 0.
        QCOMPARE(SimIdentityTable::row(99).productId, 0u);
    }

    void typeNames()
    {
        // There are sixteen type names. Lookups are case-sensitive, so lower-case "int32" gives 0
        // while "INT32" gives 1.
        QCOMPARE(DataTypeNames::simConnectTypeNames().size(), 16);
        QCOMPARE(DataTypeNames::value("INT32"), 1);
        QCOMPARE(DataTypeNames::value("STRING260"), 10);
        QCOMPARE(DataTypeNames::value("XYZ"), 16);
        QCOMPARE(DataTypeNames::value("int32"), 0);
    }

    void mathHelpers()
    {
        // Dividing 144 by 144 would give exactly 1.0. The result must differ from 1.0 yet lie
        // within 1e-13 of 1.0000000000023, which pins the exact factor used.
        const double psi = MathConvertion::psf_to_psi(144);
        QVERIFY(psi != 1.0);
        QVERIFY(std::fabs(psi - 1.0000000000023) < 1e-13);
        MathEnvelope envelope;
        // Each pair is an input and its value after clamping to 0..3: 5 becomes 3, -1 becomes 0,
        // and 2 stays 2.
        const float cases[][2] = {{5, 3}, {-1, 0}, {2, 2}};
        for (const auto &[in, out] : cases) {
            float value = in;
            envelope.rangeFloat(value, 0, 3);
            QCOMPARE(value, out);
        }
    }
};

QTEST_GUILESS_MAIN(TstPluginTables)
#include "tst_plugintables.moc"
