#pragma once

#include <QtGlobal>

// The programs of the product family, as they name themselves to a plug-in's
// monitoring. Row 0 and the last row are empty.
struct ApplicationRow
{
    const char *shortName;
    const char *longName;
    quint8 kind;
    quint32 id;
    const char *uuid;
};

namespace ApplicationTable {

inline constexpr int rowCount = 25;
inline constexpr int serviceRow = 22;

// The row at `index`, or the empty row 0 for an index outside the table.
const ApplicationRow &row(int index);

} // namespace ApplicationTable
