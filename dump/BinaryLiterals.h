#pragma once
// Row statements of plain literals may travel under the binary character set when that gives
// the same rows. Under a UTF-8 session the server checks every character of every string it
// reads, first as a literal and again as it stores the value; under the binary character set it
// takes the bytes as they are and checks them once, as it stores them into a text column. On a
// dump's rows that is about a quarter of the server's work.
//
// The rows come out the same only when nothing but the literals' bytes reaches the table:
// - the statement holds nothing but plain literals (see ReadLiteralRows);
// - the session reads and converts in one UTF-8 character set (character_set_client and
//   character_set_connection both utf8mb4, or both utf8mb3): UTF-8 bytes never look like a
//   quote or a backslash, so the server cuts the strings at the same places either way;
// - the name stands for a base table (not a view, nor a temporary table of the session that hides
//   the base table of its name) without triggers or generated columns, and each column is of a
//   type that reads a string the same whatever its character set (numbers, dates and times,
//   bits, binary strings) or is a text column of the session's character set, whose value is
//   then the same bytes, checked the same way. INET6 and UUID columns, among others, read a
//   binary string of 16 bytes as their binary form: never.

#include "script/LiteralRows.h"

#include <functional>
#include <string>
#include <string_view>

namespace kesto {

class TMyConnection;
struct TScriptStatement;

class TBinaryLiterals {
  public:
    explicit TBinaryLiterals(TMyConnection& connection) : connection_(connection) {}

    // A statement other than a row statement has run: it may have changed the session or a
    // table, so both are read again when next needed.
    void Forget();

    // True when the row statement gives the same rows under the binary character set. Reads the
    // session and the table from the server when it has not yet for them: it calls settle first,
    // which must leave nothing in flight on the connection.
    bool Suits(const TScriptStatement& statement, const std::function<void()>& settle);

    // The statement that puts the session under the binary character set, and the one that puts
    // back the script's, as it was when Suits last read it.
    static const char* SwitchToBinary();
    const std::string& SwitchBack() const { return switchBack_; }

    // The server's message about a statement it read under the binary character set, as the
    // script's UTF-8 would have shown it: the bytes of a literal it quotes, which it shows as
    // \xE4\xB8\xAD, are given back as the characters they are. Runs that are not UTF-8 stay.
    static std::string ReadableMessage(std::string_view message);

  private:
    void ReadSession();
    bool TableSuits(const TRowsTarget& target);

    TMyConnection& connection_;
    bool sessionKnown_ = false;
    bool sessionSuits_ = false;
    bool backslashEscapes_ = true;
    std::string charset_; // the session's, when it suits
    std::string switchBack_;
    bool tableKnown_ = false;
    TRowsTarget table_;
    bool tableSuits_ = false;
};

} // namespace kesto
