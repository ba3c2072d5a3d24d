/*
 * Builds one row per variable-client record by walking the record list from firstRecord, following
 * each next pointer with an acquire load, and fills the fixed columns once under the value lock.
 * appendRow keeps the four changing cells of each row in parallel lists indexed by row position
 * and remembers the last record it reached. refresh then walks the same list again and updates
 * cells by that position, stopping at the remembered record. Empty buffers and zero counters leave
 * a cell's previous text in place.
 */
#include "service/ui/FrmVarClientDebugger.h"

#include "catalog/VarClient.h"
#include "catalog/VarDomain.h"
#include "catalog/VarLocks.h"
#include "catalog/VarRecord.h"
#include "service/ui/VarValueText.h"

#include <QMutexLocker>
#include <QStandardItemModel>
#include <QTimer>

#include <optional>

namespace {

// The order of these entries fixes the column indexes used below: the name at 3, and the read,
// write, RX and TX cells at 7 to 10.
const VarDebuggerWindow::Column columns[] = {
    {"Idx", 50},  {"Offset", 45}, {"Provider", 70}, {"VarName", 310}, {"Type", 50},     {"Size", 45},
    {"Oper", 45}, {"Read", 80},   {"Write", 80},    {"RX Read", 60},  {"TX Write", 60},
};
constexpr int columnCount = int(std::size(columns));
// Only the variable name is left-aligned; every other column is centred.
constexpr int nameColumn = 3;

QStandardItem *cell(const QString &text, int column)
{
    auto *item = new QStandardItem(text);
    item->setEditable(false);
    item->setTextAlignment(column == nameColumn ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
    return item;
}

// What a refresh shows of one record, copied under the value lock.
struct Shown
{
    std::optional<QString> read;
    std::optional<QString> write;
    quint64 readCount = 0;
    quint64 writeCount = 0;
};

// Buffers and counters are read together under the same lock; an empty buffer yields no text
// rather than an empty string, so refresh can keep the cell's last text.
Shown takeShown(const VarRecord &r)
{
    QMutexLocker lock(&VarLocks::value());
    Shown shown;
    if (!r.readBuffer.empty())
        shown.read = varValueText(r.type, r.readBuffer.data(), qsizetype(r.readBuffer.size()));
    if (!r.writeBuffer.empty())
        shown.write = varValueText(r.type, r.writeBuffer.data(), qsizetype(r.writeBuffer.size()));
    shown.readCount = r.readCount;
    shown.writeCount = r.writeCount;
    return shown;
}

} // namespace

FrmVarClientDebugger::FrmVarClientDebugger(QWidget *parent)
    : VarDebuggerWindow("FrmVarClientDebugger", "VarClient Debugger", parent), m_client(VarClient::instance())
{
    setAttribute(Qt::WA_DeleteOnClose);
    int index = 0;
    // index counts rows, so row i's cells sit at position i in each cell list.
    for (VarRecord *r = m_client->firstRecord(); r; r = r->next.load(std::memory_order_acquire))
        appendRow(index++, r);
    connect(m_timer, &QTimer::timeout, this, &FrmVarClientDebugger::refresh);
    // m_valid and m_invalid are final here because every row was appended above.
    finish(columns, columnCount,
           QString::asprintf("Statistics | valid: %d | invalid: %d", m_valid, m_invalid));
}

FrmVarClientDebugger::~FrmVarClientDebugger() = default;

void FrmVarClientDebugger::appendRow(int index, VarRecord *record)
{
    quint16 id, size;
    VarType type;
    VarAccess access;
    bool valid;
    {
        QMutexLocker lock(&VarLocks::value());
        id = record->id;
        size = record->size;
        type = record->type;
        access = record->access;
        valid = varRecordValidLocked(*record);
    }
    const QString texts[columnCount] = {
        QString::number(index), QString::number(id), QLatin1String(varDomainPrefix(record->domain)),
        QString::fromUtf8(record->name), QLatin1String(varTypeName(type)), QString::number(size),
        QLatin1String(varAccessName(access)), QString(), QString(), QString(), QString()};
    QList<QStandardItem *> row;
    for (int c = 0; c < columnCount; ++c)
        row << cell(texts[c], c);
    // Cells 7 to 10 are kept in lists so refresh reaches them by row index without looking them up
    // in the model.
    m_readCells << row.at(7);
    m_writeCells << row.at(8);
    m_rxCells << row.at(9);
    m_txCells << row.at(10);
    m_model->appendRow(row);
    // Ends as the last record walked, which is where refresh stops.
    m_lastRecord = record;
    ++(valid ? m_valid : m_invalid);
}

void FrmVarClientDebugger::refresh()
{
    // Null when the list was empty at construction; the at() calls below would otherwise index
    // empty lists.
    if (!m_lastRecord)
        return;
    int index = 0;
    for (VarRecord *r = m_client->firstRecord(); r; r = r->next.load(std::memory_order_acquire), ++index) {
        const Shown shown = takeShown(*r);
        if (shown.read)
            m_readCells.at(index)->setText(*shown.read);
        if (shown.write)
            m_writeCells.at(index)->setText(*shown.write);
        // A zero counter leaves the cell as it was, which is blank until the first nonzero count.
        if (shown.readCount)
            m_rxCells.at(index)->setText(QString::number(shown.readCount));
        if (shown.writeCount)
            m_txCells.at(index)->setText(QString::number(shown.writeCount));
        // Records appended after the window was built have no row.
        if (r == m_lastRecord)
            break;
    }
}
