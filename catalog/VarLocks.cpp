#include "catalog/VarLocks.h"

namespace {
// Constant-initialised, so they exist before any static constructor or thread.
constinit QMutex listMutex;
constinit QMutex valueMutex;
} // namespace

namespace VarLocks {

QMutex &list() { return listMutex; }
QMutex &value() { return valueMutex; }

} // namespace VarLocks
