#pragma once

#include "plugin/simconnect/TranslationGroup.h"

#include <span>

// The translation table of every catalogue group the plug-in serves.
struct FsTranslationTable {
    int group;        // catalogue group number
    int stateBytes;   // plug-in memory of the group (stored selections, local toggles)
    std::span<const TranslationRow> rows;
    bool strictWrites = false;  // ids without a write handler are refused
    std::span<const quint8> initialState = {};
    std::span<const TranslationRow> msfsRows = {};  // the Microsoft Flight Simulator builds' rows, when they differ
};

std::span<const FsTranslationTable> fsTranslationTables();
