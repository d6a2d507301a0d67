#include "dump/UtcSession.h"

#include "platform/mysql/MyConnection.h"

namespace kesto {

TUtcSession::TUtcSession(TMyConnection& connection) : connection_(connection) {
    auto zone = connection_.FirstColumn("SELECT @@SESSION.time_zone");
    savedZone_ = zone.empty() ? "SYSTEM" : zone.front();
    connection_.ExecuteDirect("SET time_zone = '+00:00'");
}

TUtcSession::~TUtcSession() {
    try {
        connection_.ExecuteDirect("SET time_zone = " + connection_.QuoteString(savedZone_));
    } catch (...) {
        // A connection lost during the dump has no session left to put back; the dump's own
        // error is the one that counts.
    }
}

} // namespace kesto
