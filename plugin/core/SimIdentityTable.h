#pragma once

#include <QtGlobal>

// The simulators this system knows; a row's product id is its row number.
// Row 0 stands for no simulator and the last row closes the table.
struct SimIdentity
{
    quint32 manufacturerId;
    quint32 productId;
    quint32 majorVersion;
    const char *manufacturer;
    const char *product;
};

class SimIdentityTable
{
public:
    static constexpr int RowCount = 15;
    // The row, or row 0 for a number outside the table.
    static const SimIdentity &row(quint32 number);
};
