/*
 * Hands SQL unchanged to the connection's ExecuteDirect, first tracing it to standard error when
 * Debug is set.
 */
#include "platform/mysql/MyCommand.h"

#include "platform/Errors.h"
#include "platform/mysql/MyConnection.h"

#include <cstdio>

namespace kesto {

void TMyCommand::Execute() {
    if (!connection_) throw DatabaseError("Connection is not defined");
    if (Debug) std::fprintf(stderr, "SQL: %s\n", SQL.c_str());
    connection_->ExecuteDirect(SQL);
}

} // namespace kesto
