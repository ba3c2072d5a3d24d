#pragma once

#include "catalog/VarTypes.h"

#include <QString>

#include <optional>

// The text the debuggers show for a value of a variable: signed and unsigned
// integers as decimals (an unsigned 32- or 64-bit value as the large positive
// number it is), float and double with six decimals, a string up to its first
// 0 byte and never past its bytes. Nothing for none, data and unknown types,
// and for fewer bytes than the type's width: the cell keeps its text.
std::optional<QString> varValueText(VarType type, const void *bytes, qsizetype size);
