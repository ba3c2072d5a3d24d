/*
 * Maps SimConnect data-type names to their enumeration numbers through one fixed table built
 * during static initialization. Both accessors only read that table, so lookups from several
 * threads need no locking.
 */
#include "plugin/simconnect/DataTypeNames.h"

namespace {

// Built before main runs, as the providers may look names up from any thread.
const QHash<QString, int> typeNames = {
    {QStringLiteral("INT32"), 1},        {QStringLiteral("INT64"), 2},        {QStringLiteral("FLOAT32"), 3},
    {QStringLiteral("FLOAT64"), 4},      {QStringLiteral("STRING8"), 5},      {QStringLiteral("STRING32"), 6},
    {QStringLiteral("STRING64"), 7},     {QStringLiteral("STRING128"), 8},    {QStringLiteral("STRING256"), 9},
    {QStringLiteral("STRING260"), 10},   {QStringLiteral("STRINGV"), 11},     {QStringLiteral("INITPOSITION"), 12},
    {QStringLiteral("MARKERSTATE"), 13}, {QStringLiteral("WAYPOINT"), 14},    {QStringLiteral("LATLONALT"), 15},
    {QStringLiteral("XYZ"), 16},
};

} // namespace

const QHash<QString, int> &DataTypeNames::simConnectTypeNames()
{
    return typeNames;
}

int DataTypeNames::value(const QString &name)
{
    // The lookup is exact and case-sensitive: "int32" or " INT32" gives 0, the same as an unknown
    // name.
    return typeNames.value(name, 0);
}
