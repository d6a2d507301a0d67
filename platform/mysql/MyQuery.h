#pragma once
// A query on a connection. Rows stream forward-only and unbuffered, one at a time; nothing is
// cached, so memory stays flat whatever the size of the result. Table rows travel through the
// binary protocol (a prepared statement) unless FieldsAsString asks for the server's own text.

#include "platform/mysql/MyField.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct st_mysql_stmt;
struct st_mysql_res;

namespace kesto {

class TMyConnection;

struct TMyColumnInfo {
    std::string Database;
    std::string OrgTable; // empty for expressions
    std::string Table;    // the alias
    std::string Name;
    std::string OrgName;
};

class TMyQuery {
  public:
    explicit TMyQuery(TMyConnection* connection = nullptr) : connection_(connection) {}
    ~TMyQuery();
    TMyQuery(const TMyQuery&) = delete;
    TMyQuery& operator=(const TMyQuery&) = delete;

    TMyConnection* Connection() const { return connection_; }
    void SetConnection(TMyConnection* connection);

    std::string SQL;
    // Fetch every column outside the TEXT, BLOB and GEOMETRY types as the server's text.
    bool FieldsAsString = false;
    // Catalogue statements may use the text protocol; rows of tables use the binary one.
    bool UseBinaryProtocol = true;

    // Runs SQL and stands on the first row (Eof() when there is none).
    void Open();
    // Runs SQL and discards any result.
    void Execute();
    // Ends the result (draining pending rows) and frees it.
    void Close();
    bool Active() const { return active_; }

    bool Eof() const { return eof_; }
    void Next();
    int64_t RecNo() const { return recNo_; }

    int FieldCount() const { return static_cast<int>(fields_.size()); }
    const TMyField& Field(int index) const { return fields_[static_cast<size_t>(index)]; }
    // Case-insensitive; nullptr when there is no such column.
    const TMyField* FindField(std::string_view name) const;
    // Raises DatabaseError when there is no such column.
    const TMyField& FieldByName(std::string_view name) const;

    // One value of a catalogue statement: the given column of its first row as text, or the empty
    // text when there is no such row or column. Runs through the text protocol and leaves the
    // query closed with its protocol setting as it was.
    std::string CatalogueValue(const std::string& sql, int column);

    // The result description of a statement, without executing it or fetching rows.
    std::vector<TMyColumnInfo> Describe(std::string_view sql);

  private:
    void OpenBinary();
    void OpenText();
    void FetchBinary();
    void FetchText();
    void BindResult();
    void DescribeFields(const struct st_mysql_field* fields, unsigned count);
    [[noreturn]] void RaiseStatementError();

    TMyConnection* connection_;
    st_mysql_stmt* stmt_ = nullptr;
    st_mysql_res* result_ = nullptr;
    std::vector<TMyField> fields_;
    std::vector<MYSQL_BIND> binds_;
    bool active_ = false;
    bool eof_ = true;
    int64_t recNo_ = 0;
};

} // namespace kesto
