/*
 * Builds the comment block that opens a dump by filling a fixed CR LF template with the engine
 * version, the connection's details and the local time. Without a connection, those fields stay
 * empty.
 */
#include "dump/DumpHeader.h"

#include "platform/DateTimeText.h"
#include "platform/mysql/MyConnection.h"

namespace kesto {
namespace {

constexpr std::string_view kHeaderTemplate =
    "-- Dump engine version: %s\r\n"
    "-- MySQL server version: %s\r\n"
    "-- MySQL client version: %s\r\n"
    "-- Script date %s\r\n"
    "-- ---------------------------------------------------------------------- \r\n"
    "-- Server: %s\r\n"
    "-- Database: %s\r\n"
    "\r\n";

// Puts each value in place of the next "%s" in turn: "a%sb" with {"X"} gives "aXb". A "%s" left
// over once the values run out stays as written, and extra values are dropped.
std::string FillTemplate(std::string_view templateText, std::initializer_list<std::string_view> values) {
    std::string text;
    auto value = values.begin();
    for (size_t i = 0; i < templateText.size(); ++i) {
        if (templateText.substr(i, 2) == "%s" && value != values.end()) {
            text += *value++;
            // Steps past the 's' of the "%s" just replaced.
            ++i;
        } else {
            text += templateText[i];
        }
    }
    return text;
}

} // namespace

std::string DumpHeaderText(std::string_view engineVersion, const TMyConnection* connection) {
    // Stands in for every connection field when connection is null, so the header keeps all its
    // lines.
    const std::string empty;
    return FillTemplate(kHeaderTemplate,
                        {engineVersion, connection ? connection->ServerVersion() : empty,
                         connection ? connection->ClientVersion() : empty, HeaderDateTimeText(NowLocal()),
                         connection ? connection->Server() : empty,
                         connection ? connection->Database() : empty});
}

} // namespace kesto
