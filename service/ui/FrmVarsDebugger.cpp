/*
 * Shows every catalog variable from FirstVariable to LastVariable as a three-level tree: a block
 * item, a group item under it, and a variable row under that, starting a new block or group
 * whenever the id order changes it. Readable variables get a checkable read cell and writable ones
 * a write cell; both carry their kind and id in item roles. itemChanged turns checking a read cell
 * into an entry in m_watch, which refresh reads through the variable's node on every timer tick,
 * and turns an edit of a write cell into a parse and a call to the typed VarNode setter. Nodes are
 * fetched from the client on first use and cached by id. A rejected edit is logged and the cell is
 * put back to the last accepted text.
 */
#include "service/ui/FrmVarsDebugger.h"

#include "catalog/VarCatalog.h"
#include "catalog/VarClient.h"
#include "catalog/VarNode.h"
#include "common/Logger.h"
#include "service/ui/VarValueText.h"

#include <QStandardItemModel>
#include <QTimer>

#include <cmath>
#include <limits>
#include <optional>
#include <type_traits>

namespace {

// Columns in the order variableRow builds its cells.
const VarDebuggerWindow::Column columns[] = {
    {"Description", 350}, {"Operation", 80},   {"Type", 45},   {"Size", 40},
    {"Value Read", 150},  {"Value Write", 150}, {"FS/P3D", 45}, {"XPlane", 45},
};
// Light grey marks the cells that take or show live values.
const QColor valueBackground(0xee, 0xee, 0xee);

QStandardItem *fixedCell(const QString &text, Qt::Alignment alignment = Qt::AlignCenter)
{
    auto *item = new QStandardItem(text);
    item->setEditable(false);
    item->setTextAlignment(alignment);
    return item;
}

// Value cells keep the default editable flag, so a write cell takes typed input; the check box on
// a read cell chooses whether refresh polls it.
QStandardItem *valueCell(int kind, int id)
{
    auto *item = new QStandardItem;
    item->setBackground(valueBackground);
    item->setData(kind, FrmVarsDebugger::KindRole);
    item->setData(id, FrmVarsDebugger::IdRole);
    if (kind == FrmVarsDebugger::ReadCell) {
        item->setCheckable(true);
        item->setCheckState(Qt::Unchecked);
    }
    return item;
}

// "R", "W", "R/W" or empty, from a plug-in's support of the variable.
QString supportMark(VarPlugin plugin, int id)
{
    // No support row for the plug-in gives an empty mark, which variableRow does not count.
    const VarSupportRow *row = VarCatalog::support(plugin, id);
    if (!row)
        return QString();
    if (row->readable == 1 && row->writable == 0)
        return QStringLiteral("R");
    if (row->readable == 0 && row->writable == 1)
        return QStringLiteral("W");
    if (row->readable == 1 && row->writable == 1)
        return QStringLiteral("R/W");
    // Any other pair, such as neither readable nor writable, also gives an empty mark.
    return QString();
}

// A decimal that fits the integer type, or nothing.
template <typename T> std::optional<T> parseInteger(const QString &text)
{
    bool ok = false;
    // Signed types parse into a 64-bit value and are range-checked: "200" for qint8 parses but is
    // above 127, so nothing is returned.
    if constexpr (std::is_signed_v<T>) {
        const qlonglong v = text.trimmed().toLongLong(&ok, 10);
        if (ok && v >= std::numeric_limits<T>::min() && v <= std::numeric_limits<T>::max())
            return T(v);
    } else {
        const QString t = text.trimmed();
        // A leading minus is refused outright, leaving ok false, so "-1" never becomes an unsigned
        // value.
        const qulonglong v = t.startsWith(QLatin1Char('-')) ? 0 : t.toULongLong(&ok, 10);
        if (ok && v <= std::numeric_limits<T>::max())
            return T(v);
    }
    return std::nullopt;
}

// A finite number of the floating type, or nothing.
template <typename T> std::optional<T> parseReal(const QString &text)
{
    bool ok = false;
    const T v = std::is_same_v<T, float> ? T(text.trimmed().toFloat(&ok)) : T(text.trimmed().toDouble(&ok));
    // Infinity or NaN that parsing accepts is refused here.
    if (ok && std::isfinite(v))
        return v;
    return std::nullopt;
}

// Calls the member setter only when parsing produced a value, and reports whether it did.
template <typename T, typename Setter> bool setParsed(std::optional<T> value, VarNode *node, Setter setter)
{
    if (!value)
        return false;
    (node->*setter)(*value);
    return true;
}

// Hands the text to the setter of the variable's type when it is a value of
// that type; a string must leave room for its ending 0 byte. False, with
// nothing written, otherwise.
bool writeText(VarNode *node, const VarCatalogRow &row, const QString &text)
{
    switch (row.type) {
    case VarType::Int8: return setParsed(parseInteger<qint8>(text), node, &VarNode::setInt8);
    case VarType::UInt8: return setParsed(parseInteger<quint8>(text), node, &VarNode::setUInt8);
    case VarType::Int16: return setParsed(parseInteger<qint16>(text), node, &VarNode::setInt16);
    case VarType::UInt16: return setParsed(parseInteger<quint16>(text), node, &VarNode::setUInt16);
    case VarType::Int32: return setParsed(parseInteger<qint32>(text), node, &VarNode::setInt32);
    case VarType::UInt32: return setParsed(parseInteger<quint32>(text), node, &VarNode::setUInt32);
    case VarType::Int64: return setParsed(parseInteger<qint64>(text), node, &VarNode::setInt64);
    case VarType::UInt64: return setParsed(parseInteger<quint64>(text), node, &VarNode::setUInt64);
    case VarType::Float: return setParsed(parseReal<float>(text), node, &VarNode::setFloat);
    case VarType::Double: return setParsed(parseReal<double>(text), node, &VarNode::setDouble);
    case VarType::String:
        // The limit counts UTF-8 bytes, not characters: with a size of 8, at most 7 bytes fit, so
        // non-ASCII text reaches the limit sooner.
        if (text.toUtf8().size() >= row.size)
            return false;
        node->setString(text);
        return true;
    // Types without a case are never written.
    default: return false;
    }
}

// Passes the value's own bytes so varValueText formats them as the given type.
template <typename T> std::optional<QString> shown(VarType type, T value)
{
    return varValueText(type, &value, sizeof value);
}

// The value of the variable through the getter of its type, as text.
std::optional<QString> readText(VarNode *node, VarType type)
{
    switch (type) {
    case VarType::Int8: return shown(type, node->getInt8());
    case VarType::UInt8: return shown(type, node->getUInt8());
    case VarType::Int16: return shown(type, node->getInt16());
    case VarType::UInt16: return shown(type, node->getUInt16());
    case VarType::Int32: return shown(type, node->getInt32());
    case VarType::UInt32: return shown(type, node->getUInt32());
    case VarType::Int64: return shown(type, node->getInt64());
    case VarType::UInt64: return shown(type, node->getUInt64());
    case VarType::Float: return shown(type, node->getFloat());
    case VarType::Double: return shown(type, node->getDouble());
    case VarType::String: {
        const QByteArray text = node->getString().toUtf8();
        // Strings are handed over as UTF-8 bytes without the ending 0.
        return varValueText(type, text.constData(), text.size());
    }
    // Types without a case give no text, and refresh then leaves the cell unchanged.
    default: return std::nullopt;
    }
}

} // namespace

FrmVarsDebugger::FrmVarsDebugger(QWidget *parent)
    : VarDebuggerWindow("FrmVarsDebugger", "Vars Debugger", parent), m_client(VarClient::instance())
{
    // Both are set on the first id, because previous is null then, so the appendRow calls below
    // never run on null.
    QStandardItem *block = nullptr;
    QStandardItem *group = nullptr;
    const VarCatalogRow *previous = nullptr;
    for (int id = VarCatalog::FirstVariable; id <= VarCatalog::LastVariable; ++id) {
        const VarCatalogRow *row = VarCatalog::row(id);
        // Compares only with the previous id, so a block or group that reappears later in the id
        // order gets a second item of its own.
        if (!previous || row->block != previous->block) {
            block = fixedCell(QLatin1String(VarCatalog::blockName(row->block)), Qt::AlignLeft | Qt::AlignVCenter);
            m_model->appendRow(block);
        }
        if (!previous || row->group != previous->group) {
            group = fixedCell(QLatin1String(VarCatalog::groupName(row->group)), Qt::AlignLeft | Qt::AlignVCenter);
            block->appendRow(group);
        }
        group->appendRow(variableRow(id));
        previous = row;
    }
    // Connected after the tree is built, so building the cells above runs no watch or write
    // handling.
    connect(m_model, &QStandardItemModel::itemChanged, this, &FrmVarsDebugger::itemChanged);
    connect(m_timer, &QTimer::timeout, this, &FrmVarsDebugger::refresh);
    // Counts every id in the range, while m_fsCount and m_xpCount count only ids with a support
    // mark.
    const long total = VarCatalog::LastVariable - VarCatalog::FirstVariable + 1;
    finish(columns, int(std::size(columns)),
           QString::asprintf("Statistics of variables, total: %ld, fs:%d, xp:%d.", total, m_fsCount, m_xpCount));
}

FrmVarsDebugger::~FrmVarsDebugger() = default;

QList<QStandardItem *> FrmVarsDebugger::variableRow(int id)
{
    const VarCatalogRow *row = VarCatalog::row(id);
    const QString fs = supportMark(VarPlugin::SimConnect, id);
    const QString xp = supportMark(VarPlugin::XPlane, id);
    // The counts accumulate as rows are built; the constructor reads them after its loop.
    m_fsCount += fs.isEmpty() ? 0 : 1;
    m_xpCount += xp.isEmpty() ? 0 : 1;
    return {
        fixedCell(QStringLiteral("var:%1").arg(QLatin1String(row->name)), Qt::AlignLeft | Qt::AlignVCenter),
        fixedCell(QLatin1String(varAccessName(row->access))),
        fixedCell(QLatin1String(varTypeName(row->type))),
        fixedCell(QString::number(row->size)),
        varAccessReads(row->access) ? valueCell(ReadCell, id) : fixedCell(QString()),
        varAccessWrites(row->access) ? valueCell(WriteCell, id) : fixedCell(QString()),
        fixedCell(fs),
        fixedCell(xp),
    };
}

VarNode *FrmVarsDebugger::node(int id)
{
    // A reference into the map, so the entry that operator[] creates is filled in place; if the
    // client returns null, the entry stays null and the next call asks again.
    VarNode *&handle = m_nodes[id];
    if (!handle)
        handle = m_client->getVarNode((QByteArray("var:") + VarCatalog::row(id)->name).constData(), false);
    return handle;
}

void FrmVarsDebugger::itemChanged(QStandardItem *item)
{
    // Set while write puts a cell's text back, so that reset is not parsed as a new edit.
    if (m_restoring)
        return;
    const int kind = item->data(KindRole).toInt();
    const int id = item->data(IdRole).toInt();
    // The check state carries the watch choice; the map keeps the cell so refresh can set its
    // text.
    if (kind == ReadCell) {
        if (item->checkState() == Qt::Checked)
            m_watch.insert(id, item);
        else
            m_watch.remove(id);
    } else if (kind == WriteCell) {
        write(item, id);
    }
}

void FrmVarsDebugger::write(QStandardItem *cell, int id)
{
    const VarCatalogRow *row = VarCatalog::row(id);
    if (!row)
        return;
    const QString text = cell->text();
    if (writeText(node(id), *row, text)) {
        // Kept as the text to restore after a later rejected edit; before any write is accepted,
        // the restore empties the cell.
        m_written.insert(id, text);
        return;
    }
    Logger::instance()->writeWarning("FrmVarsDebugger, \"%s\" is no %s value for var:%s, not written.",
                                     qUtf8Printable(text), varTypeName(row->type), row->name);
    // Without the flag, restoring the text would re-enter itemChanged and try the old text as a
    // new write.
    m_restoring = true;
    cell->setText(m_written.value(id));
    m_restoring = false;
}

void FrmVarsDebugger::refresh()
{
    // Setting a cell's text comes back through itemChanged, which stores the
    // same cell again: walk a copy.
    const QMap<int, QStandardItem *> watch = m_watch;
    // Each watched id is read through its cached node on every tick, whether or not the value
    // changed.
    for (auto it = watch.cbegin(); it != watch.cend(); ++it) {
        const std::optional<QString> text = readText(node(it.key()), VarCatalog::row(it.key())->type);
        if (text)
            it.value()->setText(*text);
    }
}
