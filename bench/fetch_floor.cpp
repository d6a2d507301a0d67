// The fetch floor of a dump: the rows of the given tables fetched through the binary protocol (a
// prepared statement, unbuffered) into bound buffers and discarded. No dumper on one connection
// can go under the time this takes, since it must receive the same rows.
//
//   fetch_floor HOST PORT USER DATABASE TABLE...     (password from MYSQL_PWD)

#include <cstdio>
#include <cstdlib>
#include <mysql.h>
#include <string>
#include <vector>

namespace {

int Fail(const char* what, const char* message) {
    std::fprintf(stderr, "fetch_floor: %s: %s\n", what, message);
    return 1;
}

// Whole numbers, floats and temporals in their binary form; everything else as its bytes.
enum_field_types BoundType(const MYSQL_FIELD& field) {
    switch (field.type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_YEAR:
        return MYSQL_TYPE_LONGLONG;
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE:
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_TIME:
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP:
        return field.type;
    default:
        return MYSQL_TYPE_BLOB;
    }
}

int FetchTable(MYSQL* mysql, const std::string& table, long long& rows) {
    const std::string sql = "SELECT * FROM `" + table + "`";
    MYSQL_STMT* stmt = mysql_stmt_init(mysql);
    if (!stmt) return Fail(table.c_str(), mysql_error(mysql));
    if (mysql_stmt_prepare(stmt, sql.data(), sql.size()) != 0 || mysql_stmt_execute(stmt) != 0)
        return Fail(table.c_str(), mysql_stmt_error(stmt));
    MYSQL_RES* meta = mysql_stmt_result_metadata(stmt);
    const unsigned count = mysql_num_fields(meta);
    const MYSQL_FIELD* fields = mysql_fetch_fields(meta);
    std::vector<MYSQL_BIND> binds(count);
    std::vector<std::vector<char>> buffers(count);
    std::vector<unsigned long> lengths(count);
    std::vector<my_bool> nulls(count), errors(count);
    for (unsigned i = 0; i < count; ++i) {
        const enum_field_types type = BoundType(fields[i]);
        buffers[i].resize(type == MYSQL_TYPE_BLOB ? 65536 : sizeof(MYSQL_TIME));
        binds[i] = MYSQL_BIND{};
        binds[i].buffer_type = type;
        binds[i].buffer = buffers[i].data();
        binds[i].buffer_length = buffers[i].size();
        binds[i].length = &lengths[i];
        binds[i].is_null = &nulls[i];
        binds[i].error = &errors[i];
        binds[i].is_unsigned = (fields[i].flags & UNSIGNED_FLAG) != 0;
    }
    mysql_free_result(meta);
    if (mysql_stmt_bind_result(stmt, binds.data()) != 0) return Fail(table.c_str(), mysql_stmt_error(stmt));
    int rc;
    while ((rc = mysql_stmt_fetch(stmt)) == 0 || rc == MYSQL_DATA_TRUNCATED)
        ++rows;
    if (rc == 1) return Fail(table.c_str(), mysql_stmt_error(stmt));
    mysql_stmt_close(stmt);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: fetch_floor HOST PORT USER DATABASE TABLE...\n");
        return 2;
    }
    MYSQL* mysql = mysql_init(nullptr);
    const char* password = std::getenv("MYSQL_PWD");
    unsigned protocol = MYSQL_PROTOCOL_TCP;
    mysql_options(mysql, MYSQL_OPT_PROTOCOL, &protocol);
    if (!mysql_real_connect(mysql, argv[1], argv[3], password, argv[4],
                            static_cast<unsigned>(std::atoi(argv[2])), nullptr, 0))
        return Fail("connect", mysql_error(mysql));
    long long rows = 0;
    for (int i = 5; i < argc; ++i)
        if (FetchTable(mysql, argv[i], rows) != 0) return 1;
    mysql_close(mysql);
    std::fprintf(stderr, "fetch_floor: %lld rows\n", rows);
    return 0;
}
