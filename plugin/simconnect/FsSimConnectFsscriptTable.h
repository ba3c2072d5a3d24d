#pragma once

#include <QtGlobal>

namespace FsSimConnect {

// The commands of the script channel to the simulator-side module: row
// number = command. Rows 0 "base.begin" and 269 "base.end" bound the table
// and are never sent.
class FsscriptTable
{
public:
    enum Kind : quint8 { Bound = 0, Readable = 1, Writable = 2, Both = 3 };
    static constexpr int First = 1;
    static constexpr int Last = 268;
    static constexpr int RowCount = 270;
    static constexpr int RecordSize = 10;

    static const char *name(int row);      // "" outside the table
    static Kind kind(int row);             // Bound outside 1..268
    static bool isReadable(int row) { const Kind k = kind(row); return k == Readable || k == Both; }
    static bool isWritable(int row) { const Kind k = kind(row); return k == Writable || k == Both; }
};

} // namespace FsSimConnect
