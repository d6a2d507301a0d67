/*
 * Runs SQL either as a prepared statement whose results are bound to each TMyField's value
 * members, or through the text protocol with mysql_use_result. Both paths fetch one row per Next
 * into fields_. Open picks the path, DescribeFields copies the column descriptions, BindResult
 * ties each field to a buffer by its value form, and FetchBinary or FetchText updates the values
 * and recNo_. Close drains and frees whatever is open and runs before every Open, Execute,
 * Describe or change of connection. Errors are copied out, then the query is closed before they
 * are thrown.
 */
#include "platform/mysql/MyQuery.h"

#include "platform/AsciiCase.h"
#include "platform/Errors.h"
#include "platform/mysql/MyConnection.h"

#include <algorithm>
#include <cstring>
#include <mysql.h>
#include <mysqld_error.h>

namespace kesto {
namespace {

// First size of a string column's receive buffer; it grows when a value needs more.
constexpr unsigned long kInitialStringBuffer = 4096;

// The binary protocol's form of a column follows its kind (rows fetched this way never have
// FieldsAsString kinds): BIT stays raw bytes, like strings and DECIMAL.
bool IsWholeNumber(const TMyField& field) {
    // BIT counts as Integer, yet it is bound as raw bytes.
    return field.Kind() == TFieldKind::Integer && field.Type() != MYSQL_TYPE_BIT;
}

bool IsTemporal(const TMyField& field) {
    const TFieldKind kind = field.Kind();
    return kind == TFieldKind::Date || kind == TFieldKind::Time || kind == TFieldKind::DateTime;
}

} // namespace

TMyQuery::~TMyQuery() {
    // Errors are swallowed, since a destructor that throws during unwinding terminates the
    // program.
    try {
        Close();
    } catch (...) {
    }
}

void TMyQuery::SetConnection(TMyConnection* connection) {
    if (connection == connection_) return;
    // Close runs on the old connection before it is replaced.
    Close();
    connection_ = connection;
}

void TMyQuery::Open() {
    Close();
    if (!connection_) throw DatabaseError("Connection is not defined");
    // FieldsAsString always takes the text protocol.
    if (UseBinaryProtocol && !FieldsAsString)
        OpenBinary();
    else
        OpenText();
}

void TMyQuery::Execute() {
    Close();
    if (!connection_) throw DatabaseError("Connection is not defined");
    connection_->ExecuteDirect(SQL);
}

void TMyQuery::DescribeFields(const MYSQL_FIELD* fields, unsigned count) {
    fields_.assign(count, TMyField());
    for (unsigned i = 0; i < count; ++i) {
        const MYSQL_FIELD& f = fields[i];
        TMyField& field = fields_[i];
        field.name_.assign(f.name, f.name_length);
        field.orgName_.assign(f.org_name, f.org_name_length);
        field.orgTable_.assign(f.org_table, f.org_table_length);
        field.type_ = f.type;
        field.flags_ = f.flags;
        field.length_ = f.length;
        field.charsetNr_ = f.charsetnr;
        field.decimals_ = f.decimals;
        field.kind_ = ClassifyField(f, FieldsAsString);
    }
}

void TMyQuery::RaiseStatementError() {
    // A connection lost while rows stream leaves its reason with the session, not the statement.
    MYSQL* session = connection_->Connected() ? connection_->Handle() : nullptr;
    // The statement's own error wins unless it is zero on a connected session, in which case the
    // session's error is used.
    DatabaseError error = mysql_stmt_errno(stmt_) != 0 || !session
                              ? DatabaseError(mysql_stmt_error(stmt_), mysql_stmt_errno(stmt_))
                              : DatabaseError(mysql_error(session), mysql_errno(session));
    // The texts were copied above, before Close frees the statement that holds them.
    Close();
    throw error;
}

void TMyQuery::OpenBinary() {
    MYSQL* mysql = connection_->Handle();
    stmt_ = mysql_stmt_init(mysql);
    if (!stmt_) connection_->RaiseError();
    if (mysql_stmt_prepare(stmt_, SQL.data(), static_cast<unsigned long>(SQL.size())) != 0) {
        // When the server cannot prepare this statement, it is run through the text protocol
        // instead.
        if (mysql_stmt_errno(stmt_) == ER_UNSUPPORTED_PS) {
            mysql_stmt_close(stmt_);
            stmt_ = nullptr;
            OpenText();
            return;
        }
        RaiseStatementError();
    }
    if (mysql_stmt_execute(stmt_) != 0) RaiseStatementError();
    // Set once the statement has run, so Close drains whatever results follow.
    active_ = true;
    MYSQL_RES* meta = mysql_stmt_result_metadata(stmt_);
    // Statements without a result set, such as an UPDATE, give no metadata and no rows.
    if (!meta) {
        fields_.clear();
        eof_ = true;
        return;
    }
    DescribeFields(mysql_fetch_fields(meta), mysql_num_fields(meta));
    mysql_free_result(meta);
    BindResult();
    recNo_ = 0;
    eof_ = false;
    FetchBinary();
}

void TMyQuery::BindResult() {
    binds_.assign(fields_.size(), MYSQL_BIND{});
    for (size_t i = 0; i < fields_.size(); ++i) {
        TMyField& field = fields_[i];
        MYSQL_BIND& bind = binds_[i];
        // These point into the elements of fields_, so fields_ must not be resized while the
        // statement is bound.
        bind.is_null = &field.isNull_;
        bind.error = &field.truncated_;
        bind.length = &field.bytesLength_;
        if (IsWholeNumber(field)) {
            field.form_ = field.IsUnsigned() ? TValueForm::Unsigned : TValueForm::Signed;
            // Every whole number is fetched as 64 bits, with its signedness taken from the column.
            bind.buffer_type = MYSQL_TYPE_LONGLONG;
            bind.buffer = &field.integer_;
            bind.is_unsigned = field.IsUnsigned();
        } else if (field.type_ == MYSQL_TYPE_FLOAT) {
            field.form_ = TValueForm::Float;
            bind.buffer_type = MYSQL_TYPE_FLOAT;
            bind.buffer = &field.single_;
        } else if (field.type_ == MYSQL_TYPE_DOUBLE) {
            field.form_ = TValueForm::Double;
            bind.buffer_type = MYSQL_TYPE_DOUBLE;
            bind.buffer = &field.double_;
        } else if (IsTemporal(field)) {
            field.form_ = TValueForm::Temporal;
            bind.buffer_type = field.type_;
            bind.buffer = &field.time_;
            bind.buffer_length = sizeof(MYSQL_TIME);
        } else {
            // Strings, blobs, geometry, BIT and DECIMAL arrive as their exact bytes.
            field.form_ = TValueForm::Bytes;
            // Sized to the declared length capped at 4096, and at least 1: a length of 40 gives
            // 40, LONGTEXT gives 4096, 0 gives 1.
            field.storage_.resize(std::max<unsigned long>(1, std::min(field.length_, kInitialStringBuffer)));
            bind.buffer_type = MYSQL_TYPE_BLOB;
            bind.buffer = field.storage_.data();
            bind.buffer_length = field.storage_.size();
        }
    }
    if (mysql_stmt_bind_result(stmt_, binds_.data()) != 0) RaiseStatementError();
}

void TMyQuery::FetchBinary() {
    int rc = mysql_stmt_fetch(stmt_);
    if (rc == MYSQL_NO_DATA) {
        eof_ = true;
        return;
    }
    // 1 is the library's error return; the other codes are handled below.
    if (rc == 1) RaiseStatementError();
    if (rc == MYSQL_DATA_TRUNCATED) {
        bool rebind = false;
        for (size_t i = 0; i < fields_.size(); ++i) {
            TMyField& field = fields_[i];
            if (!field.truncated_ || field.form_ != TValueForm::Bytes) continue;
            // Grow by half again so a column of slowly growing values is not refetched every row.
            field.storage_.resize(std::max<size_t>(field.bytesLength_, field.storage_.size() * 3 / 2));
            MYSQL_BIND& bind = binds_[i];
            bind.buffer = field.storage_.data();
            bind.buffer_length = field.storage_.size();
            // Fetches the whole value again from offset 0 into the larger buffer.
            if (mysql_stmt_fetch_column(stmt_, &bind, static_cast<unsigned>(i), 0) != 0)
                RaiseStatementError();
            rebind = true;
        }
        // Rebinding lets later rows land directly in the grown buffers.
        if (rebind && mysql_stmt_bind_result(stmt_, binds_.data()) != 0) RaiseStatementError();
    }
    for (TMyField& field : fields_) {
        // Set on every row, because growing storage_ can move its data.
        if (field.form_ == TValueForm::Bytes) field.bytes_ = field.storage_.data();
    }
    ++recNo_;
}

void TMyQuery::OpenText() {
    MYSQL* mysql = connection_->Handle();
    if (mysql_real_query(mysql, SQL.data(), static_cast<unsigned long>(SQL.size())) != 0)
        connection_->RaiseError();
    active_ = true;
    result_ = mysql_use_result(mysql);
    if (!result_) {
        // A null result means either an error or a statement without rows; only the error number
        // tells the two apart.
        if (mysql_errno(mysql) != 0) {
            DatabaseError error(mysql_error(mysql), mysql_errno(mysql));
            Close();
            throw error;
        }
        fields_.clear();
        eof_ = true;
        return;
    }
    DescribeFields(mysql_fetch_fields(result_), mysql_num_fields(result_));
    for (TMyField& field : fields_)
        field.form_ = TValueForm::Bytes;
    recNo_ = 0;
    eof_ = false;
    FetchText();
}

void TMyQuery::FetchText() {
    MYSQL_ROW row = mysql_fetch_row(result_);
    if (!row) {
        MYSQL* mysql = connection_->Handle();
        eof_ = true;
        if (mysql_errno(mysql) != 0) {
            DatabaseError error(mysql_error(mysql), mysql_errno(mysql));
            Close();
            throw error;
        }
        return;
    }
    unsigned long* lengths = mysql_fetch_lengths(result_);
    for (size_t i = 0; i < fields_.size(); ++i) {
        TMyField& field = fields_[i];
        // A null column reads as empty bytes with isNull_ set. bytes_ points into the library's
        // row, which the next fetch replaces.
        field.isNull_ = row[i] == nullptr;
        field.bytes_ = row[i] ? row[i] : "";
        field.bytesLength_ = lengths[i];
    }
    ++recNo_;
}

void TMyQuery::Next() {
    if (eof_) return;
    if (stmt_)
        FetchBinary();
    else if (result_)
        FetchText();
    else
        eof_ = true;
}

void TMyQuery::Close() {
    if (stmt_) {
        // Rows still pending on the wire must be read before the statement goes, or the
        // connection is left out of step with the server.
        if (!eof_) {
            int rc;
            do {
                rc = mysql_stmt_fetch(stmt_);
            } while (rc == 0 || rc == MYSQL_DATA_TRUNCATED);
        }
        mysql_stmt_free_result(stmt_);
        mysql_stmt_close(stmt_);
        stmt_ = nullptr;
    }
    if (result_) {
        // Freeing an unbuffered result also reads the rest of its rows.
        mysql_free_result(result_); // drains what is left of an unbuffered result
        result_ = nullptr;
    }
    if (active_ && connection_ && connection_->Connected()) {
        MYSQL* mysql = connection_->Handle();
        // Further result sets are read and freed so the connection is ready for the next
        // statement; a lost connection is skipped.
        while (mysql_more_results(mysql) && mysql_next_result(mysql) == 0) {
            if (MYSQL_RES* more = mysql_use_result(mysql)) mysql_free_result(more);
        }
    }
    active_ = false;
    // eof_ stays true after Close, so Next does nothing until the next Open.
    eof_ = true;
    recNo_ = 0;
}

const TMyField* TMyQuery::FindField(std::string_view name) const {
    for (const TMyField& field : fields_)
        if (SameTextIgnoringCase(field.Name(), name)) return &field;
    return nullptr;
}

const TMyField& TMyQuery::FieldByName(std::string_view name) const {
    if (const TMyField* field = FindField(name)) return *field;
    throw DatabaseError("Field '" + std::string(name) + "' not found");
}

std::string TMyQuery::CatalogueValue(const std::string& sql, int column) {
    const bool binary = UseBinaryProtocol;
    // The previous setting is restored on both the normal path and the error path.
    UseBinaryProtocol = false;
    SQL = sql;
    std::string value;
    try {
        Open();
        if (!Eof() && column < FieldCount()) value = Field(column).AsString();
        Close();
    } catch (...) {
        UseBinaryProtocol = binary;
        throw;
    }
    UseBinaryProtocol = binary;
    return value;
}

std::vector<TMyColumnInfo> TMyQuery::Describe(std::string_view sql) {
    Close();
    if (!connection_) throw DatabaseError("Connection is not defined");
    MYSQL* mysql = connection_->Handle();
    // This statement is kept apart from stmt_ and is only prepared, never executed, so only its
    // metadata is read.
    MYSQL_STMT* stmt = mysql_stmt_init(mysql);
    if (!stmt) connection_->RaiseError();
    std::vector<TMyColumnInfo> columns;
    if (mysql_stmt_prepare(stmt, sql.data(), static_cast<unsigned long>(sql.size())) != 0) {
        DatabaseError error(mysql_stmt_error(stmt), mysql_stmt_errno(stmt));
        mysql_stmt_close(stmt);
        throw error;
    }
    if (MYSQL_RES* meta = mysql_stmt_result_metadata(stmt)) {
        const MYSQL_FIELD* fields = mysql_fetch_fields(meta);
        for (unsigned i = 0; i < mysql_num_fields(meta); ++i) {
            const MYSQL_FIELD& f = fields[i];
            columns.push_back({std::string(f.db, f.db_length), std::string(f.org_table, f.org_table_length),
                               std::string(f.table, f.table_length), std::string(f.name, f.name_length),
                               std::string(f.org_name, f.org_name_length)});
        }
        mysql_free_result(meta);
    }
    mysql_stmt_close(stmt);
    return columns;
}

} // namespace kesto
