#pragma once
// One column of a query's result and its value in the current row.

#include <cstdint>
#include <mysql.h>
#include <string>
#include <string_view>

namespace kesto {

// How the dump engine renders a value (the newer generation's kinds, plus exact decimals).
enum class TFieldKind {
    Integer,  // TINYINT .. BIGINT, YEAR, BIT
    Floating, // FLOAT, DOUBLE
    Decimal,  // DECIMAL, NUMERIC: the server's exact text
    Date,
    Time,         // signed duration, may exceed 24 hours
    DateTime,     // DATETIME, TIMESTAMP
    Text,         // CHAR, VARCHAR, ENUM, SET
    BinaryText,   // BINARY, VARBINARY: the binary character set (up to 256 bytes)
    LongText,     // TEXT types without the binary flag; CHAR/VARCHAR/BINARY/VARBINARY over 256 bytes
    BinaryObject, // BLOB types, GEOMETRY: the binary character set
};

// The form in which the current value is held.
enum class TValueForm {
    Bytes,    // AsBytes(): server text (text protocol) or raw bytes (strings, BIT, DECIMAL)
    Signed,   // AsInt64()
    Unsigned, // AsUInt64()
    Float,    // AsFloat()
    Double,   // AsDouble()
    Temporal, // AsTime()
};

class TMyField {
  public:
    const std::string& Name() const { return name_; }
    const std::string& OrgName() const { return orgName_; }
    const std::string& OrgTable() const { return orgTable_; }
    enum_field_types Type() const { return type_; }
    unsigned Flags() const { return flags_; }
    unsigned long Length() const { return length_; }
    unsigned CharsetNr() const { return charsetNr_; }
    unsigned Decimals() const { return decimals_; }
    bool IsBinary() const { return (flags_ & BINARY_FLAG) != 0; }
    bool IsUnsigned() const { return (flags_ & UNSIGNED_FLAG) != 0; }
    // TINYINT(1): the manager's Boolean class.
    bool IsTinyInt1() const { return type_ == MYSQL_TYPE_TINY && length_ == 1; }
    TFieldKind Kind() const { return kind_; }
    TValueForm Form() const { return form_; }

    bool IsNull() const { return isNull_; }
    std::string_view AsBytes() const { return {bytes_, bytesLength_}; }
    int64_t AsInt64() const { return integer_.s; }
    uint64_t AsUInt64() const { return integer_.u; }
    float AsFloat() const { return single_; }
    double AsDouble() const { return double_; }
    const MYSQL_TIME& AsTime() const { return time_; }

    // The value as text whatever its form (catalogue use; not for the row path).
    std::string AsString() const;

  private:
    friend class TMyQuery;
    friend class TMyPrefetchedRows;

    std::string name_;
    std::string orgName_;
    std::string orgTable_;
    enum_field_types type_ = MYSQL_TYPE_NULL;
    unsigned flags_ = 0;
    unsigned long length_ = 0;
    unsigned charsetNr_ = 0;
    unsigned decimals_ = 0;
    TFieldKind kind_ = TFieldKind::Text;
    TValueForm form_ = TValueForm::Bytes;

    // Current value: filled by the query for every row.
    my_bool isNull_ = 0;
    my_bool truncated_ = 0;
    const char* bytes_ = nullptr;
    unsigned long bytesLength_ = 0;
    union {
        int64_t s;
        uint64_t u;
    } integer_{};
    float single_ = 0;
    double double_ = 0;
    MYSQL_TIME time_{};
    std::string storage_; // binary protocol: the buffer that receives string values
};

// The kind of a column as its description gives it; fieldsAsString fetches every column that is
// not of the TEXT, BLOB or GEOMETRY types as text.
TFieldKind ClassifyField(const MYSQL_FIELD& field, bool fieldsAsString);

} // namespace kesto
