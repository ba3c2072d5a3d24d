#pragma once

#include <QHash>
#include <QString>

// SimConnect data-type names and their values in SimConnect's data-type
// enumeration ("INT32" 1 .. "XYZ" 16), for the "scvar:" type field.
class DataTypeNames
{
public:
    static const QHash<QString, int> &simConnectTypeNames();
    // The value of the name, or 0 when it is none of them.
    static int value(const QString &name);
};
