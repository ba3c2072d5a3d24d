/*
 * Holds the fixed table of known simulators and returns a row by number.
 */
#include "plugin/core/SimIdentityTable.h"

namespace {

// Each row's productId equals its index, 0 through 14. The first and last rows carry empty names.
const SimIdentity rows[SimIdentityTable::RowCount] = {
    {0, 0, 0, "", ""},
    {1, 1, 10, "Microsoft", "Flight Simulator X"},
    {1, 2, 11, "Microsoft", "Flight Simulator 2020"},
    {1, 3, 11, "Microsoft", "Flight Simulator 2024"},
    {2, 4, 1, "Lockheed Martin", "Prepar3D v1"},
    {2, 5, 2, "Lockheed Martin", "Prepar3D v2"},
    {2, 6, 3, "Lockheed Martin", "Prepar3D v3"},
    {2, 7, 4, "Lockheed Martin", "Prepar3D v4"},
    {2, 8, 5, "Lockheed Martin", "Prepar3D v5"},
    {2, 9, 6, "Lockheed Martin", "Prepar3D v6"},
    {3, 10, 9, "Laminar Research", "X-Plane 9"},
    {3, 11, 10, "Laminar Research", "X-Plane 10"},
    {3, 12, 11, "Laminar Research", "X-Plane 11"},
    {3, 13, 12, "Laminar Research", "X-Plane 12"},
    {4, 14, 0, "", ""},
};

} // namespace

const SimIdentity &SimIdentityTable::row(quint32 number)
{
    // Unsigned comparison: any number of 15 or more, including what would be a negative int, gives
    // row 0.
    return number < quint32(RowCount) ? rows[number] : rows[0];
}
