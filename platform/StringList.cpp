/*
 * Keeps an editable list of lines that announces its changes through OnChange, and converts
 * between the list and CR LF text. Each edit calls Changed, which fires OnChange at once or,
 * inside a BeginUpdate/EndUpdate bracket, only marks the bracket. The outermost EndUpdate then
 * fires once, and only if something changed. SetText and Assign wrap their work in such a bracket.
 */
#include "platform/StringList.h"

namespace kesto {

// A CR LF pair counts as one break; a trailing break adds no empty line. For example "a\r\nb\n"
// gives "a" and "b", "a\n\nb" gives "a", "" and "b", and empty text gives no lines.
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '\r' && c != '\n') continue;
        lines.push_back(text.substr(start, i - start));
        // Skipping the LF here keeps a CR LF pair from producing an empty line between them.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

void TStringList::Add(std::string line) {
    lines_.push_back(std::move(line));
    Changed();
}

void TStringList::Insert(int index, std::string line) {
    lines_.insert(lines_.begin() + index, std::move(line));
    Changed();
}

void TStringList::Delete(int index) {
    lines_.erase(lines_.begin() + index);
    Changed();
}

void TStringList::Clear() {
    // Clearing an empty list is not a change and raises no notification.
    if (lines_.empty()) return;
    lines_.clear();
    Changed();
}

std::string TStringList::Text() const {
    size_t size = 0;
    // Two bytes per line are counted for the CR LF, so the text is built with one allocation.
    for (const auto& line : lines_)
        size += line.size() + 2;
    std::string text;
    text.reserve(size);
    for (const auto& line : lines_) {
        text += line;
        text += "\r\n";
    }
    return text;
}

void TStringList::SetText(std::string_view text) {
    BeginUpdate();
    lines_.clear();
    for (auto line : SplitLines(text))
        lines_.emplace_back(line);
    // Changed is called even when the new text equals the old, but inside the bracket it only
    // marks it, so OnChange fires once at EndUpdate.
    Changed();
    EndUpdate();
}

void TStringList::Assign(const TStringList& other) {
    if (&other == this) return;
    BeginUpdate();
    lines_ = other.lines_;
    Changed();
    EndUpdate();
}

void TStringList::EndUpdate() {
    // An EndUpdate without a matching BeginUpdate does nothing. Only the outermost one, and only
    // after a marked change, fires OnChange.
    if (updateCount_ > 0 && --updateCount_ == 0 && changedInBracket_) {
        changedInBracket_ = false;
        if (OnChange) OnChange();
    }
}

void TStringList::Changed() {
    if (updateCount_ > 0) {
        changedInBracket_ = true;
        return;
    }
    if (OnChange) OnChange();
}

} // namespace kesto
