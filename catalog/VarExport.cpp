/*
 * Renders the static variable catalogue as HTML and as plain text. Both walk the ids from
 * FirstVariable to LastVariable in order, start a new heading whenever the group changes (and, in
 * the text, the block), and write one row per variable with access, type, size and the support
 * text for each plugin. The renderers take the stamp as an argument, so the same time gives the
 * same bytes. The two export functions stamp the current time and hand the result to
 * writeAtomically. A group that appears in two separate runs of ids gets two headings.
 */
#include "catalog/VarExport.h"

#include "catalog/VarCatalog.h"

#include <QDateTime>
#include <QSaveFile>

#include <cstdarg>
#include <cstdio>

namespace {

// Qt date-time pattern shared by both renderings.
const char *const StampFormat = "yyyy-MM-dd HH:mm:ss";

// Everything up to the first section heading; each group then opens its own table with
// HtmlTableOpen.
const char *const HtmlHead =
    "<!DOCTYPE html>\n"
    "<html>\n"
    "  <style>\n"
    "    .table-default {\n"
    "      font-family: \"Lucida Console\", Monaco, monospace;\n"
    "      font-size: 13px;\n"
    "      border-collapse: collapse;\n"
    "      width: 100%;\n"
    "    }\n"
    "    .table-default td, .table-default th {\n"
    "      border: 1px solid #ddd;\n"
    "      padding: 5px;\n"
    "    }\n"
    "    .table-default tr:nth-child(even) {\n"
    "      background-color: #f9f9f9;\n"
    "    }\n"
    "    .table-default tr:hover {\n"
    "      background-color: #f9f9f9;\n"
    "    }\n"
    "    .table-default th {\n"
    "      text-align: left;\n"
    "      background-color: #003d66;\n"
    "      color: white;\n"
    "    }\n"
    "    h1 {\n"
    "      background-color: #003d66;\n"
    "      font-family: \"Arial\", Helvetica, sans-serif;\n"
    "      font-size: 30px;\n"
    "      text-align: left;\n"
    "      color: white;\n"
    "      padding: 15px;\n"
    "    }\n"
    "    h2 {\n"
    "      background-color: #003d66;\n"
    "      font-family: \"Arial\", Helvetica, sans-serif;\n"
    "      font-size: 20px;\n"
    "      text-align: left;\n"
    "      color: white;\n"
    "      padding: 5px;\n"
    "    }\n"
    "    h3 {\n"
    "      background-color: #003d66;\n"
    "      font-family: \"Arial\", Helvetica, sans-serif;\n"
    "      font-size: 16px;\n"
    "      text-align: left;\n"
    "      color: white;\n"
    "      padding: 5px;\n"
    "    }\n"
    "    h4 {\n"
    "      background-color: #003d66;\n"
    "      font-family: \"Arial\", Helvetica, sans-serif;\n"
    "      font-size: 16px;\n"
    "      text-align: right;\n"
    "      color: yellow;\n"
    "      padding: 5px;\n"
    "    }\n"
    "  </style>\n"
    "  <body>\n"
    "    <h1>Velmora List Variables v1.00</h1>\n"
    "    <h2>Universal</h2>\n";

const char *const HtmlTableOpen =
    "    <table class=\"table-default\" cellspacing=\"0\" width=\"100%\">\n"
    "      <thead>\n"
    "        <tr><th>Name</th><th>Operation</th><th>Type</th><th>Size</th>"
    "<th>FS/P3D</th><th>XPlane</th></tr>\n"
    "      </thead>\n"
    "      <tbody>\n";

const char *const HtmlTableClose = "      </tbody>\n    </table>\n";

// Its dash groups span the columns of the text rows: a 4-space indent plus 60 for the name, then
// 11, 6, 4, 6 and 6.
const char *const TextRule =
    "---------------------------------------------------------------- ----------- ------ ---- ------ ------\n";

// The first vsnprintf only measures, so the arguments are copied beforehand because a consumed
// va_list cannot be reused. The buffer grows by one more byte for the NUL that vsnprintf writes,
// and that byte is then trimmed. An empty result or a formatting error appends nothing.
[[gnu::format(printf, 2, 3)]] void appendf(QByteArray &out, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (length > 0) {
        const qsizetype at = out.size();
        out.resize(at + length + 1);
        std::vsnprintf(out.data() + at, size_t(length) + 1, format, again);
        out.resize(at + length);
    }
    va_end(again);
}

// Support text of the variable in the SimConnect column; xpText below gives the XPlane column.
const char *fsText(int id)
{
    return VarCatalog::supportText(VarCatalog::support(VarPlugin::SimConnect, id));
}

const char *xpText(int id)
{
    return VarCatalog::supportText(VarCatalog::support(VarPlugin::XPlane, id));
}

// QSaveFile writes to a temporary file and replaces the target only on commit, so any failure
// leaves the old file as it was.
bool writeAtomically(const QString &fileName, const QByteArray &content)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Qt's commit does not see a failed flush of its buffer (it would replace
    // the old file with a cut one): the flush is checked first.
    if (file.write(content) != content.size() || !file.flush())
        return false; // the unfinished temporary file goes with the QSaveFile
    return file.commit();
}

} // namespace

// For groups A, A, B it writes heading A, a table with two rows, closes it, then heading B and a
// table with one row. The last table is closed after the loop.
QByteArray varsToHTML5(const QDateTime &stamp)
{
    QByteArray out(HtmlHead);
    VarGroup previous = VarGroup::None;
    // Each id in this range must have a row, because the pointer is dereferenced without a check.
    for (int id = VarCatalog::FirstVariable; id <= VarCatalog::LastVariable; ++id) {
        const VarCatalogRow &row = *VarCatalog::row(id);
        if (row.group != previous) {
            if (previous != VarGroup::None)
                out += HtmlTableClose;
            appendf(out, "\n    <h3>%s - %s</h3>\n\n", VarCatalog::blockName(row.block),
                    VarCatalog::groupName(row.group));
            out += HtmlTableOpen;
            previous = row.group;
        }
        appendf(out, "        <tr><td>%s</td><td>%s</td><td>%s</td><td>%d</td><td>%s</td><td>%s</td></tr>\n",
                row.name, varAccessName(row.access), varTypeName(row.type), int(row.size),
                fsText(id), xpText(id));
    }
    out += "      </tbody>\n    </table>\n\n";
    appendf(out, "    <h4>%s</h4>\n", stamp.toString(QLatin1String(StampFormat)).toLatin1().constData());
    out += "\n  </body>\n\n</html>\n";
    return out;
}

// A block line, a group line indented by 2 and rows indented by 4, each written only when its
// value changes from the previous row.
QByteArray varsToText(const QDateTime &stamp)
{
    QByteArray out;
    out += TextRule;
    out += " Block/Group/VarName                                              Operation   Type  Size FS/P3D XPlane\n";
    out += TextRule;
    out += "\n";
    VarBlock previousBlock = VarBlock::None;
    VarGroup previousGroup = VarGroup::None;
    for (int id = VarCatalog::FirstVariable; id <= VarCatalog::LastVariable; ++id) {
        const VarCatalogRow &row = *VarCatalog::row(id);
        if (row.block != previousBlock) {
            appendf(out, "%s\n", VarCatalog::blockName(row.block));
            previousBlock = row.block;
        }
        if (row.group != previousGroup) {
            appendf(out, "  %s\n", VarCatalog::groupName(row.group));
            previousGroup = row.group;
        }
        appendf(out, "    %-60s %-11s %-6s %4d %-6s %-6s\n", row.name, varAccessName(row.access),
                varTypeName(row.type), int(row.size), fsText(id), xpText(id));
    }
    out += "\n";
    out += TextRule;
    // %101s right-aligns the stamp under the last column.
    appendf(out, "%101s\n", stamp.toString(QLatin1String(StampFormat)).toLatin1().constData());
    return out;
}

// The export writes what varsToHTML5 renders for the current local time.
bool exportVarsToHTML5(const QString &fileName)
{
    return writeAtomically(fileName, varsToHTML5(QDateTime::currentDateTime()));
}

bool exportVarsToText(const QString &fileName)
{
    return writeAtomically(fileName, varsToText(QDateTime::currentDateTime()));
}
