#pragma once
// The rows of an open query as INSERT statements: many rows per statement (about 16 KiB each) or
// one row per statement, optionally bracketed by BEGIN/COMMIT. Both dump generations write their
// rows through this loop; only the rendering of one row's values differs between them.

#include "dump/RowBuffer.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kesto {

// An extended statement is closed once its length plus twice its last row passes this.
constexpr int64_t kStatementBytes = 16384;

struct TRowStatementShape {
    std::string head;        // "INSERT INTO t VALUES" or with its column list
    bool extended = true;    // many rows per statement
    int64_t commitBatch = 0; // > 0: BEGIN/COMMIT around statements (extended) or batches of rows
};

// Share of rowCount done after row n, in whole percent, truncated.
inline int RowPercent(int64_t n, int64_t rowCount) {
    return static_cast<int>(static_cast<double>(n) * 100.0 / static_cast<double>(rowCount));
}

// q is the source of the rows (a query, or its rows fetched ahead); appendValues(row) renders
// the current row's values; emit(line) writes one line; progress(n) is called before row n (from 1).
template <typename Rows, typename AppendValues, typename Emit, typename Progress>
void WriteRowStatements(Rows& q, const TRowStatementShape& shape, AppendValues appendValues, Emit emit,
                        Progress progress) {
    TRowBuffer row;
    const int64_t batch = shape.commitBatch;
    int64_t n = 0;
    if (shape.extended) {
        bool open = false;
        int64_t length = 0;
        while (!q.Eof()) {
            progress(++n);
            if (!open) {
                if (batch > 0) emit(std::string_view("BEGIN;"));
                emit(std::string_view(shape.head));
                length = static_cast<int64_t>(shape.head.size()) + 2;
                open = true;
            }
            row.Clear();
            row.Append("  (");
            appendValues(row);
            row.Append(')');
            const auto t = static_cast<int64_t>(row.Size());
            q.Next();
            length += t + 2;
            if (q.Eof() || length > kStatementBytes - 2 * t) {
                row.Append(';');
                if (batch > 0) row.Append("\r\nCOMMIT;"); // one line carries both
                open = false;
            } else {
                row.Append(',');
            }
            emit(row.View());
        }
        return;
    }
    while (!q.Eof()) {
        progress(++n);
        if (batch > 0 && (n - 1) % batch == 0) emit(std::string_view("BEGIN;"));
        row.Clear();
        row.Append(shape.head);
        row.Append(" (");
        appendValues(row);
        row.Append(");");
        emit(row.View());
        q.Next();
        if (batch > 0 && (n % batch == 0 || q.Eof())) emit(std::string_view("COMMIT;"));
    }
}

} // namespace kesto
