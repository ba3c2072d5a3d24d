// The plug-in's command table and the stand-in module's own copy, written
// apart, must agree row for row.
#include "emulators/simulator/SimScriptModule.h"
#include "plugin/simconnect/FsSimConnectFsscriptTable.h"

#include <QTest>

using FsSimConnect::FsscriptTable;

class TstFsscriptTable : public QObject
{
    Q_OBJECT

private slots:
    void rows()
    {
        // Names are pinned at chosen rows, among them both ends, 0 and 269, so a row shifted alike
        // in both copies is still caught.
        const QList<QPair<int, const char *>> known = {
            {0, "base.begin"}, {1, "pelcor.ap.hdg.status"}, {23, "pelcor.ap.vnv.status"},
            {29, "pelcor.ap.spd.status"}, {33, "pelcor.ap.alt.knob.push"}, {34, "pelcor.pfd1.nav.knob.volume.encoder"},
            {73, "pelcor.pfd1.softkey12.push"}, {113, "pelcor.pfd2.softkey12.push"},
            {114, "pelcor.audio.com_mic1.status"}, {135, "pelcor.audio.isolate_pilot.push"},
            {158, "pelcor.audio.display_backup.push"}, {198, "pelcor.mfd.softkey12.push"},
            {199, "halvek.com_swap.push"}, {219, "halvek.cursor.page.encoder"}, {220, "dravel.com_swap.push"},
            {231, "dravel.vnav.push"}, {241, "dravel.cursor.page.encoder"}, {242, "sornet.u1.volume.encoder"},
            {255, "sornet.u2.knob.push"}, {256, "orsolt.ap.push"}, {268, "orsolt.app.push"}, {269, "base.end"}};
        for (const auto &[row, name] : known)
            QCOMPARE(FsscriptTable::name(row), name);
        int readable = 0;
        for (int row = FsscriptTable::First; row <= FsscriptTable::Last; ++row) {
            QCOMPARE(QString::fromLatin1(FsscriptTable::name(row)), SimScriptModule::commandName(row));
            readable += FsscriptTable::isReadable(row) ? 1 : 0;
            // Each row is either readable or writable, never both and never neither.
            QVERIFY(FsscriptTable::isReadable(row) != FsscriptTable::isWritable(row));
        }
        // 35 rows are readable, so every other row in the range is writable.
        QCOMPARE(readable, 35);
        // Both base rows, and the rows just past them on each side, report Bound.
        for (int row : {0, 269, 270, -1})
            QCOMPARE(FsscriptTable::kind(row), FsscriptTable::Bound);
        // A row well outside the table yields an empty name rather than failing.
        QCOMPARE(FsscriptTable::name(300), "");
    }
};

QTEST_GUILESS_MAIN(TstFsscriptTable)
#include "tst_fsscripttable.moc"
