#pragma once
// A text description of one database and of a set of accounts, for telling whether a restored
// copy holds the same as the original. Two descriptions are equal when the copy lost nothing.

#include <string>

namespace kesto::test {

// Every row of every table (invisible columns and, for system-versioned tables, history
// included), the CREATE text of every table, sequence and view, every routine, trigger and event
// with its recorded SQL mode and character settings, the result of every function without
// parameters, and SHOW CREATE USER and SHOW GRANTS of each account whose user name begins with
// `accountPrefix` (roles: their grants). Texts arrive as the server stores them; in the bodies of
// routines, triggers and events only a CR before an LF outside quotes is dropped, since a script
// may end its lines with CR LF, while quoted values must come back byte for byte.
std::string DescribeDatabase(const std::string& database, const std::string& accountPrefix);

// Logs in to the test server as user with password (none when empty) through the stock client;
// on success gives the session's role in `role`.
bool CanLogIn(const std::string& user, const std::string& password, std::string* role = nullptr);

} // namespace kesto::test
