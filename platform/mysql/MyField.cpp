/*
 * Decides from a column's description which TFieldKind the dump engine renders it by, and turns a
 * fetched value into text whatever form it is held in. ClassifyField applies fieldsAsString first,
 * then switches on the type. Character and binary string types go to ClassifyString, which weighs
 * the ENUM and SET flags, the length and the binary character set. AsString formats by the value's
 * form and, for temporal values, by the column type.
 */
#include "platform/mysql/MyField.h"

#include <charconv>
#include <cstdio>

namespace kesto {
namespace {

constexpr unsigned long kLongTextThreshold = 256;

bool IsBlobType(enum_field_types type) {
    return type == MYSQL_TYPE_TINY_BLOB || type == MYSQL_TYPE_MEDIUM_BLOB || type == MYSQL_TYPE_LONG_BLOB ||
           type == MYSQL_TYPE_BLOB;
}

constexpr unsigned kBinaryCharsetNr = 63;

// Binary values are those of the binary character set. The BINARY flag alone also marks text of
// a _bin collation and JSON, whose bytes are text in the connection's character set.
bool IsBinaryValue(const MYSQL_FIELD& field) {
    // Both tests are needed: a VARCHAR of a _bin collation carries the BINARY flag but a text
    // character set, so it stays Text.
    return (field.flags & BINARY_FLAG) != 0 && field.charsetnr == kBinaryCharsetNr;
}

TFieldKind ClassifyString(const MYSQL_FIELD& field) {
    // ENUM and SET stay Text whatever their length.
    if (field.flags & (ENUM_FLAG | SET_FLAG)) return TFieldKind::Text;
    // Past 256 bytes even binary strings become LongText; VARBINARY(1000), length 1000, is
    // LongText.
    if (field.length > kLongTextThreshold) return TFieldKind::LongText;
    return IsBinaryValue(field) ? TFieldKind::BinaryText : TFieldKind::Text;
}

} // namespace

TFieldKind ClassifyField(const MYSQL_FIELD& field, bool fieldsAsString) {
    const bool binary = IsBinaryValue(field);
    // fieldsAsString turns every type into Text or BinaryText, except BLOB and GEOMETRY, which
    // keep their own kinds. The length threshold is not applied on this path.
    if (fieldsAsString && !IsBlobType(field.type) && field.type != MYSQL_TYPE_GEOMETRY)
        return binary ? TFieldKind::BinaryText : TFieldKind::Text;
    switch (field.type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_YEAR:
    case MYSQL_TYPE_BIT:
        return TFieldKind::Integer;
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE:
        return TFieldKind::Floating;
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
        return TFieldKind::Decimal;
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
        return TFieldKind::Date;
    case MYSQL_TYPE_TIME:
    case MYSQL_TYPE_TIME2:
        return TFieldKind::Time;
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_DATETIME2:
    case MYSQL_TYPE_TIMESTAMP:
    case MYSQL_TYPE_TIMESTAMP2:
        return TFieldKind::DateTime;
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_BLOB:
        return binary ? TFieldKind::BinaryObject : TFieldKind::LongText;
    case MYSQL_TYPE_GEOMETRY:
        return TFieldKind::BinaryObject;
    case MYSQL_TYPE_STRING:
    case MYSQL_TYPE_VAR_STRING:
    case MYSQL_TYPE_VARCHAR:
    case MYSQL_TYPE_ENUM:
    case MYSQL_TYPE_SET:
        return ClassifyString(field);
    // Any other type falls back on the binary test alone.
    default:
        return binary ? TFieldKind::BinaryObject : TFieldKind::LongText;
    }
}

std::string TMyField::AsString() const {
    // A NULL gives the empty text, the same as an empty string.
    if (isNull_) return {};
    char buffer[64];
    switch (form_) {
    case TValueForm::Bytes:
        return std::string(AsBytes());
    case TValueForm::Signed:
        return std::to_string(integer_.s);
    case TValueForm::Unsigned:
        return std::to_string(integer_.u);
    case TValueForm::Float: {
        // to_chars writes the shortest text that reads back to the same value; 64 bytes hold any
        // float or double.
        auto r = std::to_chars(buffer, buffer + sizeof buffer, single_);
        return std::string(buffer, r.ptr);
    }
    case TValueForm::Double: {
        auto r = std::to_chars(buffer, buffer + sizeof buffer, double_);
        return std::string(buffer, r.ptr);
    }
    case TValueForm::Temporal: {
        const MYSQL_TIME& t = time_;
        int n = 0;
        // Days fold into hours, so a duration of 1 day 2 hours 3 minutes prints as 26:03:00, with
        // a leading minus when negative.
        if (type_ == MYSQL_TYPE_TIME || type_ == MYSQL_TYPE_TIME2)
            n = std::snprintf(buffer, sizeof buffer, "%s%02u:%02u:%02u", t.neg ? "-" : "",
                              t.day * 24 + t.hour, t.minute, t.second);
        else if (type_ == MYSQL_TYPE_DATE || type_ == MYSQL_TYPE_NEWDATE)
            n = std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02u", t.year, t.month, t.day);
        else
            n = std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02u %02u:%02u:%02u", t.year, t.month, t.day,
                              t.hour, t.minute, t.second);
        return std::string(buffer, static_cast<size_t>(n));
    }
    }
    // Reached only by a form the switch does not list.
    return {};
}

} // namespace kesto
