/*
 * Checks the static variable catalog and its exports. The catalog tests cover row count and order,
 * type and flag distribution, names and bounds, name lookup and the per-plugin support tables. The
 * export tests cover the text and HTML lists built in memory and written to files. stamp gives a
 * fixed time so in-memory exports compare byte for byte. The file tests work in temporary folders,
 * and the last one changes folder permissions and skips its final part when run as root.
 */
#include "catalog/VarCatalog.h"
#include "catalog/VarExport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <set>
#include <string>

#include <unistd.h>

class TstVarCatalog : public QObject
{
    Q_OBJECT

private slots:
    void rowsAndCounts();
    void flaggedRows();
    void blockAndGroupNames();
    void findByName_data();
    void findByName();
    void everyRowFindsItself();
    void rowBounds();
    void supportTables();
    void textExport();
    void htmlExport();
    void exportFiles();
    void exportFailureKeepsOldFile();

private:
    // A fixed time makes exports reproducible. exportFiles finds this time's text to mask the real
    // time in written files.
    static QDateTime stamp() { return QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)); }
    // A text ending in '\n' splits into a last element that is empty.
    static QList<QByteArray> lines(const QByteArray &text) { return text.split('\n'); }
};

void TstVarCatalog::rowsAndCounts()
{
    const auto rows = VarCatalog::rows();
    // The table has 807 rows with ids 0 to 806. Rows 0 and 806 are the None and Eof sentinels.
    QCOMPARE(rows.size(), size_t(807));

    std::map<VarType, int> types;
    std::set<int> groupsSeen;
    for (size_t i = 0; i < rows.size(); ++i) {
        const VarCatalogRow &r = rows[i];
        // Ids equal indices, which lets row(id) index the table directly.
        QCOMPARE(r.id, uint32_t(i));
        ++types[r.type];
        groupsSeen.insert(int(r.group));
        // Fixed-width types must have exactly their width as size. String and Data have width 0
        // and take a positive size from the row.
        const int width = varTypeWidth(r.type);
        if (width)
            QCOMPARE(int(r.size), width);
        else if (r.type == VarType::String || r.type == VarType::Data)
            QVERIFY(r.size > 0);
        // Comparing neighbours makes block and group non-decreasing over the whole table, so each
        // group's rows form one contiguous id range.
        if (i > 0) {
            // Ordered by block then group, and each group's ids contiguous.
            QVERIFY(r.block >= rows[i - 1].block);
            QVERIFY(r.group >= rows[i - 1].group);
        }
        // Only interior rows 1 to 805 are held to real access and type values; the two sentinels
        // are exempt.
        if (i > 0 && i < 806) {
            QVERIFY(r.access >= VarAccess::Read && r.access <= VarAccess::ReadWrite);
            QVERIFY(r.type != VarType::None && r.type != VarType::Eof);
        }
    }

    // The counts add up to 807: 448 + 200 + 108 + 14 + 13 + 8 + 5 + 4 + 2 = 802, plus five single
    // rows.
    const std::map<VarType, int> expected = {
        {VarType::UInt8, 448}, {VarType::Float, 200}, {VarType::Int16, 108}, {VarType::String, 14},
        {VarType::UInt32, 13}, {VarType::Data, 8}, {VarType::UInt16, 5}, {VarType::Int32, 4},
        {VarType::Int8, 2}, {VarType::Int64, 1}, {VarType::UInt64, 1}, {VarType::Double, 1},
        {VarType::None, 1}, {VarType::Eof, 1}};
    // Map equality fails both on a wrong count and on a type missing from expected.
    QVERIFY(types == expected);

    QCOMPARE(QByteArray(rows.front().name), QByteArray("var_none"));
    QCOMPARE(rows.front().type, VarType::None);
    QCOMPARE(rows.front().access, VarAccess::None);
    QCOMPARE(rows.front().size, uint16_t(0));
    QCOMPARE(QByteArray(rows.back().name), QByteArray("var_eof"));
    QCOMPARE(rows.back().block, VarBlock::Eof);
    QCOMPARE(rows.back().group, VarGroup::Eof);
    QCOMPARE(rows.back().type, VarType::Eof);
    QCOMPARE(rows.back().access, VarAccess::Eof);

    // Every group but 13 and 24 holds rows.
    QCOMPARE(int(groupsSeen.size()), 28);
    // Groups run from 0 to 29, as groupName shows; 30 numbers minus groups 13 and 24 leave 28.
    QVERIFY(!groupsSeen.count(13) && !groupsSeen.count(24));

    // Group boundaries of a few groups, as users and translations know them.
    const struct { int first, last; VarGroup group; } ranges[] = {
        {1, 11, VarGroup::VarBaseGeneral}, {25, 49, VarGroup::DravelU1}, {89, 147, VarGroup::PelcorPfd1},
        {349, 359, VarGroup::PelcorAdf}, {565, 746, VarGroup::UniNavigation},
        {793, 800, VarGroup::UniInstructor}, {801, 805, VarGroup::SystemGeneral}};
    // Checking the rows just outside each range pins both edges. For 1 to 11, rows 1 and 11 must
    // be VarBaseGeneral and rows 0 and 12 must not.
    for (const auto &range : ranges) {
        QCOMPARE(VarCatalog::row(range.first - 1)->group == range.group, false);
        QCOMPARE(VarCatalog::row(range.first)->group, range.group);
        QCOMPARE(VarCatalog::row(range.last)->group, range.group);
        QCOMPARE(VarCatalog::row(range.last + 1)->group == range.group, false);
    }
}

void TstVarCatalog::flaggedRows()
{
    // The listed ids (10), 369 to 378 (10) and 801 to 805 (5) make 25. The total of 37 then
    // requires 12 further dummy data rows.
    std::set<int> expected = {565, 568, 577, 587, 626, 664, 665, 666, 698, 705};
    for (int id = 369; id <= 378; ++id)
        expected.insert(id);
    for (int id = 801; id <= 805; ++id)
        expected.insert(id);
    for (const VarCatalogRow &r : VarCatalog::rows()) {
        if (QByteArray(r.name).startsWith("varbase.dummy.data_"))
            expected.insert(int(r.id));
    }
    QCOMPARE(int(expected.size()), 37);

    std::set<int> flagged;
    for (const VarCatalogRow &r : VarCatalog::rows()) {
        if (r.flag) {
            // Every flagged row has flag value 1 and read-write access.
            QCOMPARE(r.flag, uint16_t(1));
            QCOMPARE(r.access, VarAccess::ReadWrite);
            flagged.insert(int(r.id));
        }
    }
    // Set equality fails on an unflagged expected row as well as on an unexpected flagged one.
    QVERIFY(flagged == expected);
}

void TstVarCatalog::blockAndGroupNames()
{
    const char *blocks[] = {"None", "VarBase", "Dravel", "Sornet", "Pelcor", "Universal", "System", "Eof"};
    // Blocks 0 to 7 have names. Any index outside that range, above or below, gives an empty
    // string.
    for (int b = 0; b < 8; ++b)
        QCOMPARE(VarCatalog::blockName(b), blocks[b]);
    QCOMPARE(VarCatalog::blockName(8), "");
    QCOMPARE(VarCatalog::blockName(-1), "");

    // Group names repeat across blocks ("U1" for 3 and 5). Group 13 has a name although it holds
    // no rows.
    QCOMPARE(VarCatalog::groupName(3), "U1");
    QCOMPARE(VarCatalog::groupName(5), "U1");
    QCOMPARE(VarCatalog::groupName(13), "Annunciators");
    QCOMPARE(VarCatalog::groupName(VarGroup::SystemGeneral), "General");
    QCOMPARE(VarCatalog::groupName(29), "Eof");
    QCOMPARE(VarCatalog::groupName(30), "");

    QCOMPARE(varTypeName(VarType::UInt8), "uint8");
    // Type 13 and access 4 are the eof entries; the next index past each, and -1, give an empty
    // string.
    QCOMPARE(varTypeName(13), "eof");
    QCOMPARE(varTypeName(14), "");
    QCOMPARE(varAccessName(VarAccess::ReadWrite), "R/W");
    QCOMPARE(varAccessName(4), "eof");
    QCOMPARE(varAccessName(-1), "");
}

void TstVarCatalog::findByName_data()
{
    // A result of -1 means no match. The rows show lookup trims blanks and tabs at both ends, is
    // case-sensitive, accepts no domain prefix, and matches names listed with a trailing blank
    // whether asked with it or without.
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("id");

    QTest::newRow("plain") << QByteArray("varbase.general.name") << 1;
    QTest::newRow("blanks around") << QByteArray("  varbase.general.version \t") << 2;
    QTest::newRow("capitals") << QByteArray("VARBASE.GENERAL.NAME") << -1;
    QTest::newRow("service action") << QByteArray("uni.system.general.action.service.value") << 805;
    QTest::newRow("listed with blank, asked without") << QByteArray("uni.navigation.nav1.localizer.course.degrees") << 617;
    QTest::newRow("listed with blank, asked with") << QByteArray("uni.navigation.nav1.localizer.course.degrees ") << 617;
    QTest::newRow("nav2 localizer, blanks both sides") << QByteArray(" uni.navigation.nav2.localizer.course.degrees  ") << 656;
    QTest::newRow("first row") << QByteArray("var_none") << 0;
    QTest::newRow("last row") << QByteArray("var_eof") << 806;
    QTest::newRow("longest") << QByteArray("uni.miscellaneous.pressurization.pressure.differential.select") << 561;
    QTest::newRow("with domain prefix") << QByteArray("var:varbase.general.name") << -1;
    QTest::newRow("name start only") << QByteArray("varbase.general.") << -1;
    QTest::newRow("empty") << QByteArray() << -1;
    QTest::newRow("blanks only") << QByteArray("   ") << -1;
    QTest::newRow("inner blank") << QByteArray("varbase.general. name") << -1;
}

void TstVarCatalog::findByName()
{
    QFETCH(QByteArray, name);
    QFETCH(int, id);
    // The view is built with an explicit size, so the empty QByteArray gives an empty view.
    QCOMPARE(VarCatalog::find(std::string_view(name.constData(), size_t(name.size()))), id);
}

void TstVarCatalog::everyRowFindsItself()
{
    // The sentinels are included, so every listed name, including var_none and var_eof, maps back
    // to its own id.
    for (const VarCatalogRow &r : VarCatalog::rows())
        QCOMPARE(VarCatalog::find(r.name), int(r.id));

    const VarCatalogRow *name = VarCatalog::row(1);
    QCOMPARE(name->type, VarType::String);
    QCOMPARE(name->size, uint16_t(32));
    QCOMPARE(name->access, VarAccess::Read);
    const VarCatalogRow *action = VarCatalog::row(805);
    QCOMPARE(action->type, VarType::UInt8);
    QCOMPARE(action->access, VarAccess::ReadWrite);
    // The listed text is kept; only comparison trims.
    QCOMPARE(QByteArray(VarCatalog::row(617)->name), QByteArray("uni.navigation.nav1.localizer.course.degrees "));
    QCOMPARE(QByteArray(VarCatalog::row(656)->name), QByteArray("uni.navigation.nav2.localizer.course.degrees "));
}

void TstVarCatalog::rowBounds()
{
    // Ids -1 and 807 are outside the table for both row and support; 0 and 806 are the inclusive
    // ends.
    QVERIFY(VarCatalog::row(-1) == nullptr);
    QVERIFY(VarCatalog::row(807) == nullptr);
    QVERIFY(VarCatalog::row(0) != nullptr);
    QVERIFY(VarCatalog::row(806) != nullptr);
    QVERIFY(VarCatalog::support(VarPlugin::SimConnect, 807) == nullptr);
    QVERIFY(VarCatalog::support(VarPlugin::XPlane, -1) == nullptr);
}

void TstVarCatalog::supportTables()
{
    // Both plugin tables are as long as the catalog and indexed by id. Their flags are 0 or 1, the
    // sentinels have neither, and rows 801 to 805 have both.
    for (VarPlugin plugin : {VarPlugin::SimConnect, VarPlugin::XPlane}) {
        const auto rows = VarCatalog::supportRows(plugin);
        QCOMPARE(rows.size(), size_t(807));
        for (size_t i = 0; i < rows.size(); ++i) {
            QCOMPARE(rows[i].id, uint32_t(i));
            QVERIFY(rows[i].readable <= 1 && rows[i].writable <= 1);
        }
        for (int id : {0, 806}) {
            QCOMPARE(rows[id].readable, uint8_t(0));
            QCOMPARE(rows[id].writable, uint8_t(0));
        }
        for (int id = 801; id <= 805; ++id) {
            QCOMPARE(rows[id].readable, uint8_t(1));
            QCOMPARE(rows[id].writable, uint8_t(1));
        }
    }

    // The rows are built as id, readable, writable. supportText always gives a six-character
    // field, and a null row reads like one with neither flag.
    const VarSupportRow r{1, 1, 0}, w{1, 0, 1}, rw{1, 1, 1}, none{1, 0, 0};
    QCOMPARE(VarCatalog::supportText(&r), "  R   ");
    QCOMPARE(VarCatalog::supportText(&w), "  W   ");
    QCOMPARE(VarCatalog::supportText(&rw), " R/W  ");
    QCOMPARE(VarCatalog::supportText(&none), "      ");
    QCOMPARE(VarCatalog::supportText(nullptr), "      ");
}

void TstVarCatalog::textExport()
{
    const QByteArray text = varsToText(stamp());
    QVERIFY(!text.contains('\r'));
    QVERIFY(text.endsWith('\n'));
    // This rule line frames the column header at the top and the time at the bottom.
    const QByteArray rule = "---------------------------------------------------------------- ----------- ------ ---- ------ ------";
    const QList<QByteArray> l = lines(text);

    // The layout is rule, header, rule and a blank line, then block lines unindented, group lines
    // at two blanks and rows at four.
    QCOMPARE(l[0], rule);
    QCOMPARE(l[1], QByteArray(" Block/Group/VarName                                              Operation   Type  Size FS/P3D XPlane"));
    QCOMPARE(l[2], rule);
    QCOMPARE(l[3], QByteArray());
    QCOMPARE(l[4], QByteArray("VarBase"));
    QCOMPARE(l[5], QByteArray("  General"));
    QCOMPARE(l[6], QByteArray("    varbase.general.name                                         R           string   32   R      R   "));
    QCOMPARE(l[7], QByteArray("    varbase.general.version                                      R           uint16    2   R      R   "));

    // Tail: empty line, rule, the time right-aligned in 101 characters, final line break.
    QCOMPARE(l.last(), QByteArray());
    // 82 blanks plus the 19-character time make the 101 characters.
    QCOMPARE(l[l.size() - 2], QByteArray(82, ' ') + "2024-03-05 07:08:09");
    QCOMPARE(l[l.size() - 3], rule);
    QCOMPARE(l[l.size() - 4], QByteArray());
    QCOMPARE(l[l.size() - 5], QByteArray("    uni.system.general.action.service.value                      R/W         uint8     1  R/W    R/W  "));

    // One row of each kind of line and value.
    const QByteArray expectedRows[] = {
        "    varbase.dummy.data_struct                                    R/W         data     48  R/W    R/W  ",
        "    varbase.dummy.data_double                                    R/W         double    8  R/W    R/W  ",
        "    dravel.u1.com_volume.encoder                                 W           int16     2   W      W   ",
        "    uni.control.aileron.axis                                     R/W         float     4  R/W    R/W  ",
        "    uni.navigation.nav1.localizer.course.degrees                 R           float     4   R      R   ",
        "    uni.miscellaneous.pressurization.pressure.differential.select W           uint8     1   W      W   ",
        "    uni.instructor.fuel.data                                     R/W         data    206  R/W    R/W  ",
    };
    // QVERIFY2 prints the missing row on failure.
    for (const QByteArray &row : expectedRows)
        QVERIFY2(l.contains(row), row.constData());

    int rowLines = 0;
    for (const QByteArray &line : l) {
        // Four blanks followed by a non-blank mark a row. Group lines have two blanks and block
        // lines none, so they are not counted.
        if (line.startsWith("    ") && line.at(4) != ' ') {
            ++rowLines;
            // Rows are as wide as the rule; only the one 61-character name widens its row.
            QCOMPARE(line.size(), line.contains("pressure.differential.select") ? rule.size() + 1 : rule.size());
        }
    }
    // 805 is 807 rows minus the two sentinels, and neither sentinel name is written.
    QCOMPARE(rowLines, 805);
    QVERIFY(!text.contains("var_none"));
    QVERIFY(!text.contains("var_eof"));

    // The two "U1" groups of different blocks each get their own group line.
    const QByteArray sornet = "    dravel.u2.cursor.page.encoder                                W           int16     2   W      W   \n"
                              "Sornet\n  U1\n    sornet.u1.volume.encoder";
    // A block change prints the block line and a group line even when the group name repeats. That
    // makes "U1" appear twice and "General" three times.
    QVERIFY(text.contains(sornet));
    QVERIFY(text.contains("\nDravel\n  U1\n    dravel.u1.com_swap.push "));
    QCOMPARE(text.count("\n  U1\n"), 2);
    QCOMPARE(text.count("\n  General\n"), 3);
}

void TstVarCatalog::htmlExport()
{
    // The HTML export uses the same fixed time as the text export.
    const QByteArray html = varsToHTML5(stamp());
    QVERIFY(!html.contains('\r'));
    QVERIFY(html.startsWith("<!DOCTYPE html>\n<html>\n  <style>\n"));
    QVERIFY(html.contains("  </style>\n  <body>\n    <h1>Velmora List Variables v1.00</h1>\n    <h2>Universal</h2>\n"
                          "\n    <h3>VarBase - General</h3>\n\n"
                          "    <table class=\"table-default\" cellspacing=\"0\" width=\"100%\">\n"
                          "      <thead>\n"
                          "        <tr><th>Name</th><th>Operation</th><th>Type</th><th>Size</th><th>FS/P3D</th><th>XPlane</th></tr>\n"
                          "      </thead>\n"
                          "      <tbody>\n"
                          "        <tr><td>varbase.general.name</td><td>R</td><td>string</td><td>32</td><td>  R   </td><td>  R   </td></tr>\n"));

    // A group change closes the open table before the next heading.
    QVERIFY(html.contains("        <tr><td>varbase.general.system.current.day_of_week</td><td>R</td><td>uint8</td><td>1</td><td>  R   </td><td>  R   </td></tr>\n"
                          "      </tbody>\n    </table>\n"
                          "\n    <h3>VarBase - Dummy</h3>\n\n"
                          "    <table class=\"table-default\""));
    // A name listed with a trailing blank keeps it inside the cell.
    QVERIFY(html.contains("        <tr><td>uni.navigation.nav2.localizer.course.degrees </td><td>R</td><td>float</td><td>4</td><td>  R   </td><td>  R   </td></tr>\n"));
    QVERIFY(html.contains("        <tr><td>uni.instructor.date_time.data</td><td>R/W</td><td>data</td><td>17</td><td> R/W  </td><td> R/W  </td></tr>\n"));

    QVERIFY(html.endsWith("        <tr><td>uni.system.general.action.service.value</td><td>R/W</td><td>uint8</td><td>1</td><td> R/W  </td><td> R/W  </td></tr>\n"
                          "      </tbody>\n    </table>\n\n"
                          "    <h4>2024-03-05 07:08:09</h4>\n"
                          "\n  </body>\n\n</html>\n"));

    // 26 is the 28 groups with rows minus the groups of rows 0 and 806, which hold only those
    // sentinels. Each heading opens and closes one table, and the 805 data rows match the text
    // export.
    QCOMPARE(html.count("<h3>"), 26);
    QCOMPARE(html.count("<table "), 26);
    QCOMPARE(html.count("</table>"), 26);
    QCOMPARE(html.count("<tr><td>"), 805);
    QVERIFY(html.indexOf("<h3>VarBase - General</h3>") == html.indexOf("<h3>"));
    QVERIFY(html.lastIndexOf("<h3>System - General</h3>") == html.lastIndexOf("<h3>"));
    QVERIFY(html.contains("<h3>Dravel - U1</h3>") && html.contains("<h3>Sornet - U1</h3>"));
    // Groups without rows get no heading.
    QVERIFY(!html.contains("Annunciators") && !html.contains("Panels"));
    QVERIFY(!html.contains("var_none") && !html.contains("var_eof"));
}

void TstVarCatalog::exportFiles()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString txt = dir.filePath("vars.txt");
    const QString html = dir.filePath("vars.html");

    // Replaces whatever was there, longer content included.
    QFile old(txt);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(300000, 'x'));
    old.close();

    QVERIFY(exportVarsToText(txt));
    QVERIFY(exportVarsToHTML5(html));

    // The real exports carry the current time, so the comparison excludes that 19-character span.
    for (const auto &[path, expected] : {std::pair{txt, varsToText(stamp())}, std::pair{html, varsToHTML5(stamp())}}) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray written = f.readAll();
        // Equal but for the time stamp, which is the current time.
        QCOMPARE(written.size(), expected.size());
        // Sizes are equal and the time is the only difference, so the offset found in expected
        // holds in the written file too.
        const qsizetype at = expected.indexOf("2024-03-05 07:08:09");
        QCOMPARE(written.left(at), expected.left(at));
        QCOMPARE(written.mid(at + 19), expected.mid(at + 19));
        QVERIFY(QDateTime::fromString(QString::fromLatin1(written.mid(at, 19)), "yyyy-MM-dd HH:mm:ss").isValid());
    }
    // Hidden files are listed too, so a leftover hidden temporary file would make the count exceed
    // 2.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2); // no temporary left
}

void TstVarCatalog::exportFailureKeepsOldFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    // A folder that does not exist: false and no file.
    const QString missing = dir.filePath("nothere/vars.txt");
    QVERIFY(!exportVarsToText(missing));
    QVERIFY(!exportVarsToHTML5(dir.filePath("nothere/vars.html")));
    QVERIFY(!QFileInfo::exists(missing));
    // An empty path also fails.
    QVERIFY(!exportVarsToText(QString()));

    // The name is taken by a folder: false, and the folder keeps its content.
    QVERIFY(QDir(dir.path()).mkpath("vars.html"));
    QFile inside(dir.filePath("vars.html/keep"));
    QVERIFY(inside.open(QIODevice::WriteOnly));
    inside.write("keep");
    inside.close();
    QVERIFY(!exportVarsToHTML5(dir.filePath("vars.html")));
    QVERIFY(QFileInfo(dir.filePath("vars.html")).isDir());
    QCOMPARE(QFileInfo(dir.filePath("vars.html/keep")).size(), 4);

    // An existing file in a folder we may not write: false, the file unchanged.
    if (::geteuid() == 0)
        QSKIP("file permissions do not bind root");
    QVERIFY(QDir(dir.path()).mkpath("locked"));
    const QString locked = dir.filePath("locked/vars.txt");
    QFile f(locked);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("previous export\n");
    f.close();
    // The file is read-only and the folder loses write permission, so the export can neither
    // replace the file nor create a new one beside it.
    QFile::setPermissions(locked, QFileDevice::ReadOwner);
    QFile::setPermissions(dir.filePath("locked"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const bool written = exportVarsToText(locked);
    // Write permission is restored before the checks, so QTemporaryDir can remove the folder even
    // if a QVERIFY returns early.
    QFile::setPermissions(dir.filePath("locked"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY(!written);
    // Reopening confirms the old content is byte for byte unchanged.
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("previous export\n"));
}

QTEST_GUILESS_MAIN(TstVarCatalog)
#include "tst_varcatalog.moc"
