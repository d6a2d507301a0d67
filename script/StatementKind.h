#pragma once
// What a statement of a script does, told from its first words: enough for a restore to batch
// row statements and to know which statements change the session.

#include <cstdint>
#include <string>
#include <string_view>

namespace kesto {

enum class TStatementKind : uint8_t {
    Other,
    Rows,        // INSERT or REPLACE: the table is named
    Session,     // SET (but autocommit) or USE: changes what later statements run under
    Transaction, // START TRANSACTION, BEGIN, COMMIT, ROLLBACK, SAVEPOINT, RELEASE, XA, SET autocommit
    OneTable,    // touches one table and nothing else: DROP TABLE, CREATE TABLE without foreign keys or
                 // a query, TRUNCATE, ALTER TABLE ... DISABLE/ENABLE KEYS; the table is named
    Lock,        // LOCK TABLES: the table is named when there is one; empty for several tables and for
                 // FLUSH TABLES ... WITH READ LOCK | FOR EXPORT, which lock tables as LOCK TABLES does
    Unlock,      // UNLOCK TABLES
    Delimiter,   // a DELIMITER command: the client's own, never sent to the server
    Source,      // a "source FILE" line: the stock client reads the file; the server knows no such thing
};

// The kind of a statement's text (never Delimiter: that takes the splitter). An executable
// comment around the statement ("/*!40101 SET NAMES utf8 */") counts as its text. For Rows,
// OneTable and Lock, table receives the table as written (quotes and database included); for "SET NAMES x"
// and "SET CHARACTER SET x", charset receives x. Both are left empty otherwise.
TStatementKind ClassifyStatement(std::string_view text, std::string& table, std::string& charset);

// The table a CREATE TEMPORARY TABLE makes, as written; empty for any other statement. Such a
// table lives in the session that made it, unseen by any other.
std::string TemporaryTableCreated(std::string_view text);

// A SET whose values read the tables (a query) or what earlier statements left in the session
// (LAST_INSERT_ID, ROW_COUNT, FOUND_ROWS): two sessions would set different values.
bool SettingReadsState(std::string_view text);

// What a Transaction statement does to the session's transaction.
enum class TTransactionChange : uint8_t {
    None,          // SAVEPOINT, RELEASE, ROLLBACK TO, COMMIT AND CHAIN, SET TRANSACTION, XA END, ...
    Begins,        // START TRANSACTION, BEGIN [WORK], XA START|BEGIN: one lasts until it ends
    Ends,          // COMMIT, ROLLBACK, XA COMMIT|ROLLBACK
    AutocommitOff, // SET autocommit = 0 (or a value not written out): every statement is in one
    AutocommitOn,  // SET autocommit = 1: commits, and statements commit themselves again
};
TTransactionChange ClassifyTransaction(std::string_view text);

} // namespace kesto
