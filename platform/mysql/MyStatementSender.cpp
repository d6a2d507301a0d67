/*
 * Sends SQL without waiting for the answer, then Finish reads the result of each statement in
 * turn, frees any result set and counts the statements that succeeded. SetMultiStatements switches
 * the server option that lets one Send carry several statements. pending_ ensures that Finish
 * reads results only after a Send. With three statements where the second fails, Finish counts one
 * and then raises; if the first fails, it raises with the count at zero.
 */
#include "platform/mysql/MyStatementSender.h"

#include "platform/mysql/MyConnection.h"

#include <mysql.h>

namespace kesto {

void TMyStatementSender::Send(std::string_view sql) {
    MYSQL* mysql = connection_.Handle();
    if (mysql_send_query(mysql, sql.data(), static_cast<unsigned long>(sql.size())) != 0)
        connection_.RaiseError();
    pending_ = true;
}

void TMyStatementSender::Finish(int64_t* succeeded) {
    int64_t done = 0;
    if (succeeded) *succeeded = 0;
    if (!pending_) return;
    // Cleared before reading, so a throw does not cause a second read of the same result.
    pending_ = false;
    MYSQL* mysql = connection_.Handle();
    if (mysql_read_query_result(mysql) != 0) connection_.RaiseError();
    for (;;) {
        if (MYSQL_RES* result = mysql_use_result(mysql)) mysql_free_result(result);
        if (succeeded) *succeeded = ++done;
        const int next = mysql_next_result(mysql);
        // A positive return is the failure of the next statement; a negative one means no results
        // remain.
        if (next > 0) connection_.RaiseError();
        if (next < 0) return;
    }
}

void TMyStatementSender::Drain() noexcept {
    try {
        // Errors are swallowed, so Drain can run where throwing is not allowed.
        Finish();
    } catch (...) {
    }
}

void TMyStatementSender::SetMultiStatements(bool on) {
    MYSQL* mysql = connection_.Handle();
    if (mysql_set_server_option(mysql, on ? MYSQL_OPTION_MULTI_STATEMENTS_ON
                                          : MYSQL_OPTION_MULTI_STATEMENTS_OFF) != 0)
        connection_.RaiseError();
}

} // namespace kesto
