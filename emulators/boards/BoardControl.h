#pragma once

#include <QString>
#include <QStringList>

class BoardEngine;
class EmulatedBoard;

// The text commands of the runner's control channel (stdin or a local TCP port).
// Each command answers zero or more lines and then "ok" or "error: <why>".
class BoardControl
{
public:
    explicit BoardControl(EmulatedBoard *board) : m_board(board) {}

    QStringList execute(const QString &line, bool *quit = nullptr);
    QStringList help() const;

private:
    bool run(BoardEngine *engine, const QStringList &args, QStringList *out, QString *error, bool *quit);
    bool runSlave(const QStringList &args, QStringList *out, QString *error);

    EmulatedBoard *m_board;
    quint32 m_mark = 0;
};
