#pragma once

#include <cstdint>

// Value types and access modes of a variable, as they travel on the wire and as the
// catalogue lists them. The codes are fixed: never renumber.
enum class VarType : std::int32_t {
    None = 0,
    Int8 = 1,
    UInt8 = 2,
    Int16 = 3,
    UInt16 = 4,
    Int32 = 5,
    UInt32 = 6,
    Int64 = 7,
    UInt64 = 8,
    Float = 9,
    Double = 10,
    String = 11, // fixed size, NUL-padded
    Data = 12,   // raw bytes of fixed size
    Eof = 13
};

enum class VarAccess : std::int32_t {
    None = 0,
    Read = 1,
    Write = 2,
    ReadWrite = 3,
    Eof = 4
};

inline constexpr int VarTypeCount = 14;   // names "none" to "eof"
inline constexpr int VarAccessCount = 5;  // names "none" to "eof"

inline constexpr const char *VarTypeNames[VarTypeCount] = {
    "none", "int8", "uint8", "int16", "uint16", "int32", "uint32",
    "int64", "uint64", "float", "double", "string", "data", "eof"};

inline constexpr const char *VarAccessNames[VarAccessCount] = {"none", "R", "W", "R/W", "eof"};

// Codes come from peers and files too: an unknown code has the empty name.
inline constexpr const char *varTypeName(int code)
{
    return code >= 0 && code < VarTypeCount ? VarTypeNames[code] : "";
}
inline constexpr const char *varTypeName(VarType type) { return varTypeName(static_cast<int>(type)); }

inline constexpr const char *varAccessName(int code)
{
    return code >= 0 && code < VarAccessCount ? VarAccessNames[code] : "";
}
inline constexpr const char *varAccessName(VarAccess access) { return varAccessName(static_cast<int>(access)); }

// Width in bytes of the fixed-width types; 0 for none, string, data and eof, whose
// size comes with the variable.
inline constexpr int varTypeWidth(VarType type)
{
    switch (type) {
    case VarType::Int8: case VarType::UInt8: return 1;
    case VarType::Int16: case VarType::UInt16: return 2;
    case VarType::Int32: case VarType::UInt32: case VarType::Float: return 4;
    case VarType::Int64: case VarType::UInt64: case VarType::Double: return 8;
    default: return 0;
    }
}

inline constexpr bool varAccessReads(VarAccess a) { return a == VarAccess::Read || a == VarAccess::ReadWrite; }
inline constexpr bool varAccessWrites(VarAccess a) { return a == VarAccess::Write || a == VarAccess::ReadWrite; }
