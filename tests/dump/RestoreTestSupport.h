#pragma once
// What the restore tests share: a restore into a fresh database that records its
// progress and failures, a sample database, and a comparable snapshot of a database.

#include "dump/DumpRestore.h"
#include "platform/mysql/MyConnection.h"
#include "tests/support/TestServer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kesto::test {

struct RestoreFixture {
    // Drops and creates the database and connects to it.
    explicit RestoreFixture(const std::string& database);

    // Restores the bytes from a memory stream; the records start afresh.
    void Restore(const std::string& script);
    // The first column of the first row.
    std::string Query(const std::string& sql);

    std::unique_ptr<TMyConnection> connection;
    std::unique_ptr<TDumpRestore> restore;
    std::vector<int> progress;
    std::vector<std::string> errors; // the server's messages
};

// Tables of several kinds with awkward values, a view, a procedure, a function and a trigger.
extern const char* const kSampleDatabase;

enum class SnapshotScope {
    Everything,    // tables, rows, views, routines and triggers
    TablesAndRows, // views, routines and triggers keep the session settings of whoever made them
};

// The stock dump tool's text of the database, without dates and comments.
std::string Snapshot(const std::string& database, SnapshotScope scope = SnapshotScope::Everything);

// The first line at which two texts differ, shown from both; empty when they are equal.
std::string FirstDifference(const std::string& a, const std::string& b);

} // namespace kesto::test
