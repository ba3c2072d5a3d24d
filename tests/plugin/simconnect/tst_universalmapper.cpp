// The catalogue translation without a simulator: its tables against the
// catalogue, the dispatch bounds, and the groups kept in plug-in memory.
#include "catalog/VarCatalog.h"
#include "plugin/simconnect/FsSimConnectFsscriptTable.h"
#include "plugin/simconnect/FsTranslationTables.h"
#include "plugin/simconnect/FsVarBaseMapper.h"

#include <QDate>
#include <QTest>

#include <cstring>

namespace {

// Copies sizeof(T) bytes from p, which need not be aligned; a null p gives a value-initialised T,
// so a null read compares as zero.
template <typename T>
T as(const quint8 *p)
{
    T v{};
    if (p)
        std::memcpy(&v, p, sizeof v);
    return v;
}

// Puts v at the start of a zeroed 64-byte buffer, so a handler that reads beyond sizeof v sees
// zeros; returns the result of write.
template <typename T>
bool put(FsVarBaseMapper &m, quint16 id, T v)
{
    quint8 bytes[64] = {};
    std::memcpy(bytes, &v, sizeof v);
    return m.write(id, bytes);
}

} // namespace

class TstUniversalMapper : public QObject
{
    Q_OBJECT

private slots:
    void tablesMatchTheCatalogue()
    {
        FsVarBaseMapper mapper;
        for (const FsTranslationTable &table : fsTranslationTables()) {
            // Every table's group number must be known to the mapper.
            QVERIFY(mapper.group(table.group));
            // rows and msfsRows are checked alike; seen is reset for each list, so an id may
            // appear once in each of the two lists.
            for (const auto rows : {table.rows, table.msfsRows}) {
            QSet<int> seen;
            for (const TranslationRow &row : rows) {
                const VarCatalogRow *entry = VarCatalog::row(row.id);
                // Each row id must exist in the catalogue and belong to the table's group.
                QVERIFY2(entry && int(entry->group) == table.group, qPrintable(QString::number(row.id)));
                QVERIFY2(!seen.contains(row.id), "id listed twice");
                seen.insert(row.id);
                QVERIFY(TranslationGroup::isReadHandler(row.read) && TranslationGroup::isWriteHandler(row.write));
                // A handler on a side the catalogue closes would never run.
                const bool readable = entry->access == VarAccess::Read || entry->access == VarAccess::ReadWrite;
                const bool writable = entry->access == VarAccess::Write || entry->access == VarAccess::ReadWrite;
                QVERIFY2(row.read == Handler::None || readable, qPrintable(QString::number(row.id)));
                QVERIFY2(row.write == Handler::None || writable, qPrintable(QString::number(row.id)));
                // Every catalogue value must fit in 64 bytes, the size of the buffer put writes
                // from.
                QVERIFY(entry->size <= 64);
                // A handler never reads more of the written value than the row's size.
                int width = 1;
                switch (row.write) {
                case Handler::Encoder: case Handler::ActiveAdfEncoder: case Handler::ScriptSplitEncoder: width = 2; break;
                case Handler::AxisSet: case Handler::SetVariable: case Handler::ClockSet: width = 4; break;
                case Handler::None: case Handler::Accept: width = 0; break;
                default: break;
                }
                QVERIFY2(entry->size >= width, qPrintable(QString::number(row.id)));
                // The arg of a StoredSelection row indexes the table's state bytes, so it must lie
                // in [0, stateBytes).
                if (row.read == Handler::StoredSelection || row.write == Handler::StoredSelection)
                    QVERIFY(row.arg >= 0 && row.arg < table.stateBytes);
                // Handlers that read a variable or send events must have that variable or event
                // set; Encoder also needs its second event.
                const bool needsVar = row.read == Handler::VariableRead || row.write == Handler::EventFromVariable;
                QVERIFY(!needsVar || row.var);
                const bool needsEvent = row.write == Handler::EventPress || row.write == Handler::Encoder
                                        || row.write == Handler::EventFromVariable;
                QVERIFY(!needsEvent || row.event);
                QVERIFY(row.write != Handler::Encoder || row.event2);
                // What the plug-in serves is what its support column says.
                const VarSupportRow *support = VarCatalog::support(VarPlugin::SimConnect, row.id);
                // readable must equal whether the row has a read handler; writable is checked only
                // when there is a write handler.
                QCOMPARE(support->readable, quint8(row.read != Handler::None));
                if (row.write != Handler::None)
                    QCOMPARE(support->writable, quint8(1));
                // Script writers must name a writable script command, and ScriptStatus must name a
                // readable one.
                const bool script = row.write == Handler::ScriptCommand || row.write == Handler::ScriptPress
                                    || row.write == Handler::ScriptOnDown || row.write == Handler::ScriptSplitEncoder;
                QVERIFY(!script || FsSimConnect::FsscriptTable::isWritable(row.arg));
                QVERIFY(row.read != Handler::ScriptStatus || FsSimConnect::FsscriptTable::isReadable(row.arg));
            }
            }
        }
    }

    // The bezels' script commands carry the names of the catalogue rows they serve.
    void bezelCommandsMatchTheirRows()
    {
        for (const FsTranslationTable &table : fsTranslationTables()) {
            // Only msfsRows are compared with script command names.
            for (const TranslationRow &row : table.msfsRows) {
                QByteArray name = VarCatalog::row(row.id)->name;
                const QByteArray command = FsSimConnect::FsscriptTable::name(row.arg);
                if (row.write == Handler::ScriptShortOrLong) {
                    // For example, a row named "x.event" gives the stem "x"; its command must
                    // start with "x" and end with "short.push", and row.data must name a command
                    // ending with "long.push".
                    const QByteArray stem = name.chopped(6);  // without ".event"
                    QVERIFY2(command.startsWith(stem) && command.endsWith("short.push"), command.constData());
                    QVERIFY(QByteArray(FsSimConnect::FsscriptTable::name(row.data)).endsWith("long.push"));
                    continue;
                }
                // Rows whose writers send no script command are skipped.
                if (row.write != Handler::ScriptPress && row.write != Handler::ScriptCommand
                    && row.write != Handler::ScriptOnDown && row.write != Handler::ScriptSplitEncoder)
                    continue;
                // A display unit row may use its own name or any autopilot command.
                if (name.startsWith("pelcor.pfd") || name.startsWith("pelcor.mfd")) {
                    // A display unit's autopilot keys are the autopilot panel's commands.
                    QVERIFY2(command == name || command.startsWith("pelcor.ap."), name.constData());
                    continue;
                }
                if (name.startsWith("pelcor.ap.")) {
                    // The panel's own names for the master and knob keys differ from the commands'.
                    const QByteArray expected = name == "pelcor.ap.active.push"     ? "pelcor.ap.ap.push"
                                                : name == "pelcor.ap.alt_knob.push" ? "pelcor.ap.alt.knob.push"
                                                : name == "pelcor.ap.vs_knob.encoder"
                                                    ? "pelcor.ap.nose_up.push" : name;
                    QCOMPARE(command, expected);
                    continue;
                }
                if (name.startsWith("dravel."))
                    name = name.replace(".u1.", ".").replace(".u2.", ".").replace(".event", ".push");
                QCOMPARE(command, name);
            }
        }
    }

    void boundsGiveNothing()
    {
        FsVarBaseMapper mapper;
        quint8 value[64] = {1};
        // Id 805 is written later, so these lie past it and at both extremes; none of them reads
        // anything or accepts a write.
        for (int id : {0, 806, 807, 65535}) {
            QVERIFY(mapper.read(quint16(id)) == nullptr);
            QVERIFY(!mapper.write(quint16(id), value));
        }
        QVERIFY(mapper.read(25) == nullptr);   // a bezel: write only
        QVERIFY(mapper.read(360) == nullptr);  // a write-only handler
        QVERIFY(mapper.write(365, value));     // read-only inside the group: taken, dropped
        // Id 1 refuses writes, while 24 accepts one and still reads as null.
        QVERIFY(!mapper.write(1, value));      // the catalogue's description
        QVERIFY(mapper.write(24, value));
        QVERIFY(mapper.read(24) == nullptr);
        // The cabin group refuses the ids it cannot write, yet takes the goal setting.
        QVERIFY(!mapper.write(555, value));
        QVERIFY(!mapper.write(562, value));
        QVERIFY(mapper.write(557, value));
        QVERIFY(mapper.read(556) == nullptr);
        QVERIFY(mapper.read(744) == nullptr);
        QVERIFY(!mapper.write(520, value));
        QVERIFY(!mapper.write(401, value));
        QVERIFY(!mapper.write(749, value));
        QVERIFY(!mapper.write(443, value));
        // Before any link data arrives, 501 reads as float zero, not as null.
        QCOMPARE(as<float>(mapper.read(501)), 0.0f);
        QVERIFY(mapper.read(758) == nullptr);
        QVERIFY(mapper.write(412, value));
        QVERIFY(!mapper.write(523, value));
        QVERIFY(!mapper.write(743, value));
        QVERIFY(mapper.write(744, value));
    }

    void catalogueDescription()
    {
        FsVarBaseMapper mapper;
        // Id 1 holds a NUL-terminated text.
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(mapper.read(1))), QByteArray("Velmora VarBase"));
        QCOMPARE(as<quint16>(mapper.read(2)), quint16(21));
        QVERIFY(QDateTime::fromString(QString::fromLatin1(reinterpret_cast<const char *>(mapper.read(3))),
                                      QStringLiteral("yyyy-MM-dd hh:mm:ss")).isValid());
        // Id 4 holds an 18-character text.
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(mapper.read(4))).size(), 18);
        const QDate today = QDate::currentDate();
        // Ids 8, 9 and 11 follow the current local date, and 5 holds an hour below 24.
        QCOMPARE(as<quint16>(mapper.read(8)), quint16(today.year()));
        QCOMPARE(int(as<quint8>(mapper.read(9))), today.month());
        QCOMPARE(int(as<quint8>(mapper.read(11))), today.dayOfWeek());
        QVERIFY(as<quint8>(mapper.read(5)) < 24);
    }

    void loopBackAndStoredBytes()
    {
        FsVarBaseMapper mapper;
        // Ids 12 to 23 each read back as zeros over their full catalogue size.
        for (int id = 12; id <= 23; ++id) {
            const quint8 *v = mapper.read(quint16(id));
            QVERIFY(v);
            QCOMPARE(QByteArray(reinterpret_cast<const char *>(v), VarCatalog::row(id)->size),
                     QByteArray(VarCatalog::row(id)->size, '\0'));
        }
        // Values written to ids 12, 16 and 21 read back unchanged, and the neighbouring id 13
        // stays 0.
        QVERIFY(put<qint8>(mapper, 12, -5));
        QVERIFY(put<qint32>(mapper, 16, -300));
        QVERIFY(put<double>(mapper, 21, 2.5));
        QCOMPARE(as<qint8>(mapper.read(12)), qint8(-5));
        QCOMPARE(as<qint32>(mapper.read(16)), qint32(-300));
        QCOMPARE(as<double>(mapper.read(21)), 2.5);
        QCOMPARE(as<quint8>(mapper.read(13)), quint8(0));

        // Writing 371 and 805 leaves their neighbours 370 and 801 at 0.
        QVERIFY(put<quint8>(mapper, 371, 2));
        QVERIFY(put<quint8>(mapper, 805, 5));
        QCOMPARE(as<quint8>(mapper.read(371)), quint8(2));
        QCOMPARE(as<quint8>(mapper.read(370)), quint8(0));
        QCOMPARE(as<quint8>(mapper.read(805)), quint8(5));
        QCOMPARE(as<quint8>(mapper.read(801)), quint8(0));
        // Two presses bring a local toggle back; the other presses of the panel do nothing.
        QVERIFY(put<quint8>(mapper, 274, 1));
        QCOMPARE(as<quint8>(mapper.read(275)), quint8(1));
        QVERIFY(put<quint8>(mapper, 274, 3));
        QCOMPARE(as<quint8>(mapper.read(275)), quint8(0));
        QVERIFY(put<quint8>(mapper, 328, 1));
        QCOMPARE(as<quint8>(mapper.read(329)), quint8(1));
        QVERIFY(mapper.read(274) == nullptr);
        QVERIFY(mapper.read(100) == nullptr);   // a display unit: write only
        // The radios' selector bytes start as the panels expect them.
        QCOMPARE(as<quint8>(mapper.read(705)), quint8(1));
        QCOMPARE(as<quint8>(mapper.read(698)), quint8(0));
        QVERIFY(put<quint8>(mapper, 705, 0));
        QCOMPARE(as<quint8>(mapper.read(705)), quint8(0));
        QCOMPARE(as<float>(mapper.read(718)), 0.0f);
        // Before the link runs a simulator value reads as zero.
        QCOMPARE(as<float>(mapper.read(368)), 0.0f);
    }
};

QTEST_GUILESS_MAIN(TstUniversalMapper)
#include "tst_universalmapper.moc"
