/*
 * Turns the --objects text into a set of dump sections. The text is cut at commas, each piece is
 * trimmed of blanks and tabs and looked up by its exact name in a fixed table, and the first
 * unknown piece makes the whole parse fail.
 */
#include "cli/DumpObjectList.h"

#include <array>
#include <utility>

namespace kesto::cli {
namespace {

constexpr std::array<std::pair<std::string_view, TMyDumpObject>, 8> kObjectsByName{{
    {"database", doDatabase},
    {"users", doUsers},
    {"procs", doStoredProcs},
    {"tables", doTables},
    {"data", doData},
    {"views", doViews},
    {"triggers", doTriggers},
    {"events", doEvents},
}};

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

std::optional<TMyDumpObject> ObjectNamed(std::string_view name) {
    for (const auto& [known, object] : kObjectsByName)
        if (known == name) return object;
    return std::nullopt;
}

} // namespace

std::optional<TMyDumpObjects> ParseDumpObjectList(std::string_view list) {
    TMyDumpObjects objects;
    // A list of only blanks gives the empty set; without this check the loop would look up an
    // empty name and fail.
    if (Trimmed(list).empty()) return objects;
    for (;;) {
        size_t comma = list.find(',');
        // An empty piece, as in "tables,,data" or after a trailing comma, is no known name and so
        // fails.
        auto object = ObjectNamed(Trimmed(list.substr(0, comma)));
        if (!object) return std::nullopt;
        objects.Include(*object);
        if (comma == std::string_view::npos) return objects;
        list.remove_prefix(comma + 1);
    }
}

} // namespace kesto::cli
