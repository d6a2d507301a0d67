#include "dump/ConsistentSnapshot.h"

#include "platform/mysql/MyConnection.h"

namespace kesto {

TConsistentSnapshot::TConsistentSnapshot(TMyConnection& connection) : connection_(connection) {
    connection_.ExecuteDirect("SET SESSION TRANSACTION ISOLATION LEVEL REPEATABLE READ");
    connection_.ExecuteDirect("START TRANSACTION WITH CONSISTENT SNAPSHOT");
}

TConsistentSnapshot::~TConsistentSnapshot() {
    if (!connection_.Connected()) return;
    try {
        connection_.ExecuteDirect("ROLLBACK");
    } catch (...) {
        // The dump's own error, if any, is what the caller is to see.
    }
}

} // namespace kesto
