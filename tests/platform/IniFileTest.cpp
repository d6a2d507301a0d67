/*
 * Checks TIniFile against real files written to a scratch path. ReadString looks up section and
 * key without regard to case and falls back to the caller's default. ReadInteger accepts decimal
 * and hexadecimal text and falls back otherwise. WriteString changes one value and leaves every
 * other byte of the file as it was, adding the key, the section or the file itself when missing.
 * Each write test reads the file back both as raw bytes and through the same TIniFile object.
 */
#include "platform/IniFile.h"

#include "platform/Errors.h"
#include "tests/support/TestServer.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>

namespace kesto {
namespace {

using test::ReadFileBytes;
using test::ScratchPath;
using test::WriteFileBytes;

// The shared file mixes the forms read must handle: a leading comment, an upper-case key with
// blanks around "=", a double-quoted value, a hexadecimal port, and a blank line before a second
// section.
const std::string kConfig = "; Sentrel settings\n"
                            "[mysqlconnet]\n"
                            "DATABASE = corvan\n"
                            "server=\"db.example\"\n"
                            "Port=0x0CEA\n"
                            "\n"
                            "[backuptime]\n"
                            "time=09:30:00\n";

struct ReadCase {
    const char* name;
    // When the file is nullopt the test writes nothing, so the read sees a missing file.
    std::optional<std::string> file; // nothing: no file at all
    const char* section;
    const char* key;
    const char* expected;
};

void PrintTo(const ReadCase& c, std::ostream* out) {
    *out << c.name;
}

class IniRead : public ::testing::TestWithParam<ReadCase> {};

// "<default>" is returned only when the key is missing. An empty value comes back as "" (the
// empty_value_is_not_missing case).
TEST_P(IniRead, GivesTheValueOrTheDefault) {
    const ReadCase& c = GetParam();
    std::string path = ScratchPath("read.ini");
    if (c.file) WriteFileBytes(path, *c.file);
    EXPECT_EQ(TIniFile(path).ReadString(c.section, c.key, "<default>"), c.expected);
}

// The test name comes from each case's name field, so a failure reads as the rule it breaks.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniRead,
    ::testing::Values(
        ReadCase{"exact_names", kConfig, "backuptime", "time", "09:30:00"},
        ReadCase{"section_and_key_ignore_case", kConfig, "MySqlConnet", "database", "corvan"},
        ReadCase{"blanks_around_key_and_value_dropped", kConfig, "mysqlconnet", "DATABASE", "corvan"},
        ReadCase{"matching_quotes_dropped", kConfig, "mysqlconnet", "SERVER", "db.example"},
        ReadCase{"missing_key", kConfig, "mysqlconnet", "UID", "<default>"},
        ReadCase{"missing_section", kConfig, "other", "time", "<default>"},
        ReadCase{"key_of_another_section_not_seen", kConfig, "backuptime", "DATABASE", "<default>"},
        ReadCase{"missing_file", std::nullopt, "backuptime", "time", "<default>"},
        ReadCase{"comment_line_is_no_key", "[s]\n;k=commented\nk2=v\n", "s", ";k", "<default>"},
        ReadCase{"semicolon_inside_value_kept", "[s]\nk=a;b,c\n", "s", "k", "a;b,c"},
        ReadCase{"crlf_file", "[s]\r\nk=v\r\n", "s", "k", "v"},
        ReadCase{"empty_value_is_not_missing", "[s]\nk=\n", "s", "k", ""},
        ReadCase{"first_of_duplicate_keys", "[s]\nk=1\nk=2\n", "s", "k", "1"},
        ReadCase{"utf8_names", "[节]\n键=值\n", "节", "键", "值"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

struct IntegerCase {
    const char* text;
    int expected;
};

void PrintTo(const IntegerCase& c, std::ostream* out) {
    *out << '"' << c.text << '"';
}

class IniReadInteger : public ::testing::TestWithParam<IntegerCase> {};

// The fallback 3306 equals hexadecimal 0CEA, so "0x0CEA", "0X0cea" and "$CEA" all expect 3306.
// Malformed text, empty text and "99999999999", which is larger than an int holds, also give the
// fallback.
TEST_P(IniReadInteger, ConvertsDecimalAndHexadecimalText) {
    std::string path = ScratchPath("int.ini");
    WriteFileBytes(path, std::string("[s]\nn=") + GetParam().text + "\n");
    EXPECT_EQ(TIniFile(path).ReadInteger("s", "n", 3306), GetParam().expected) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Cases, IniReadInteger,
                         ::testing::Values(IntegerCase{"3307", 3307}, IntegerCase{"0x0CEA", 3306},
                                           IntegerCase{"0X0cea", 3306}, IntegerCase{"$CEA", 3306},
                                           IntegerCase{"-12", -12}, IntegerCase{"0x", 3306},
                                           IntegerCase{"port", 3306}, IntegerCase{"33o6", 3306},
                                           IntegerCase{"", 3306}, IntegerCase{"99999999999", 3306}));

// With no file at all, ReadInteger returns its default.
TEST(IniReadInteger, MissingKeyGivesTheDefault) {
    EXPECT_EQ(TIniFile(ScratchPath("absent.ini")).ReadInteger("s", "n", 3306), 3306);
}

struct WriteCase {
    const char* name;
    std::optional<std::string> file;
    const char* section;
    const char* key;
    const char* value;
    const char* expectedFile;
};

void PrintTo(const WriteCase& c, std::ostream* out) {
    *out << c.name;
}

class IniWrite : public ::testing::TestWithParam<WriteCase> {};

// Both the exact bytes on disk and the value read back through the same object are checked, so a
// write must be visible to later reads on that object.
TEST_P(IniWrite, ChangesOnlyThatValue) {
    const WriteCase& c = GetParam();
    std::string path = ScratchPath("write.ini");
    if (c.file) WriteFileBytes(path, *c.file);
    TIniFile ini(path);
    ini.WriteString(c.section, c.key, c.value);
    EXPECT_EQ(ReadFileBytes(path), c.expectedFile);
    EXPECT_EQ(ini.ReadString(c.section, c.key, "<default>"), c.value);
}

// Replacing a value rewrites the key with the caller's spelling (TIME). A new key goes after the
// last entry of its section, ahead of blank lines and ahead of the comment that opens the next
// section. A missing section is appended after one blank line. CRLF line ends are kept, and a last
// line without a line end gets "\n".
INSTANTIATE_TEST_SUITE_P(
    Cases, IniWrite,
    ::testing::Values(
        WriteCase{
            "replaces_the_line_in_place", kConfig, "BACKUPTIME", "TIME", "10:00:00",
            "; Sentrel settings\n[mysqlconnet]\nDATABASE = corvan\nserver=\"db.example\"\nPort=0x0CEA\n\n"
            "[backuptime]\nTIME=10:00:00\n"},
        WriteCase{"adds_key_after_last_entry_of_its_section", kConfig, "mysqlconnet", "UID", "root",
                  "; Sentrel settings\n[mysqlconnet]\nDATABASE = corvan\nserver=\"db.example\"\nPort=0x0CEA\n"
                  "UID=root\n\n[backuptime]\ntime=09:30:00\n"},
        WriteCase{"adds_key_before_comment_of_next_section", "[a]\nx=1\n\n; about b\n[b]\ny=2\n", "a", "z",
                  "3", "[a]\nx=1\nz=3\n\n; about b\n[b]\ny=2\n"},
        WriteCase{"appends_a_missing_section", "[a]\nx=1\n", "b", "y", "2", "[a]\nx=1\n\n[b]\ny=2\n"},
        WriteCase{"creates_a_missing_file", std::nullopt, "backuptime", "time", "10:00:00",
                  "[backuptime]\ntime=10:00:00\n"},
        WriteCase{"keeps_crlf_line_ends", "[a]\r\nx=1\r\n", "a", "x", "2", "[a]\r\nx=2\r\n"},
        WriteCase{"last_line_without_line_end", "[a]\nx=1", "a", "x", "2", "[a]\nx=2\n"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The folder is never created, so creating the file fails. The FileCreateError's message must
// contain the file name.
TEST(IniWrite, FailureNamesTheFile) {
    std::string dir = ScratchPath("no-such-dir");
    TIniFile ini(dir + "/config.ini");
    try {
        ini.WriteString("s", "k", "v");
        FAIL() << "writing into a missing folder must fail";
    } catch (const FileCreateError& error) {
        EXPECT_NE(std::string(error.what()).find("config.ini"), std::string::npos) << error.what();
    }
}

} // namespace
} // namespace kesto
