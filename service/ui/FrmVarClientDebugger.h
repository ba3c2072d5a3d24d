#pragma once

#include "service/ui/VarDebuggerWindow.h"

#include <QList>

class QStandardItem;
class VarClient;
struct VarRecord;

// A diagnostic window over the variable client's records as they stood when
// it was opened, one row each: registration data as the plug-in returned it,
// and the read and write values and counters, refreshed every 50 ms under the
// client's value lock. It reads the records directly and takes no handle.
// Non-modal; deletes itself when closed.
class FrmVarClientDebugger : public VarDebuggerWindow
{
    Q_OBJECT

public:
    explicit FrmVarClientDebugger(QWidget *parent = nullptr);
    ~FrmVarClientDebugger() override;

    int validCount() const { return m_valid; }
    int invalidCount() const { return m_invalid; }

public slots:
    void refresh();

private:
    void appendRow(int index, VarRecord *record);

    VarClient *m_client;
    QList<QStandardItem *> m_readCells;
    QList<QStandardItem *> m_writeCells;
    QList<QStandardItem *> m_rxCells;
    QList<QStandardItem *> m_txCells;
    VarRecord *m_lastRecord = nullptr;
    int m_valid = 0;
    int m_invalid = 0;
};
