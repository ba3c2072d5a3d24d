#pragma once

#include <QMutex>

// The variable registry's two process-wide locks; they exist before main runs.
// Neither is ever taken while the other is held (nor while the log's is).
namespace VarLocks {

// Guards appending to the record list (lookups of new names). Walking the list
// needs no lock: a record is complete before it is linked.
QMutex &list();

// Guards every value, buffer and flag of every record: each handle operation,
// and each request build, reply parse and reset of the link.
QMutex &value();

} // namespace VarLocks
