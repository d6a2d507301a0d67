#pragma once
// The manager build's older name rules, kept as plain functions because its dump writer and its
// name-list properties still follow them: quoting is only ever "as needed", a leading digit or
// "_" needs no quotes, "#" and "@" are name characters, and quote characters inside a name are
// neither doubled nor undoubled.

#include <string>
#include <string_view>
#include <vector>

namespace kesto::manager {

// Same as TMySQLInfo::IsQuotedName. A name with a dot raises AssertionFailure.
bool IsBracketPresent(const std::string& name);
// True when the name, without an enclosing quote pair, holds a character outside A-Z, a-z, 0-9,
// "_", "$", "#" and "@". A name with a dot raises AssertionFailure.
bool IsBracketNeeds(const std::string& name);

// Every dot-separated part in backquotes when it needs them and has none.
std::string QuoteNameIfNeeded(const std::string& name);
// Every dot-separated part loses its quote pair unless it needs the quotes.
std::string UnquoteListName(const std::string& name);

std::string JoinNameList(const std::vector<std::string>& names);
void SplitNameList(std::string_view text, std::vector<std::string>& names);

} // namespace kesto::manager
