#pragma once
// An ordered list of 8-bit text lines. Duplicates are kept; the text form joins the lines,
// each followed by CR LF. Changes are announced through OnChange, once per change or once
// per update bracket.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kesto {

class TStringList {
  public:
    std::function<void()> OnChange;

    int Count() const { return static_cast<int>(lines_.size()); }
    bool Empty() const { return lines_.empty(); }
    const std::string& operator[](int index) const { return lines_.at(static_cast<size_t>(index)); }
    auto begin() const { return lines_.begin(); }
    auto end() const { return lines_.end(); }
    const std::vector<std::string>& Lines() const { return lines_; }

    void Add(std::string line);
    void Insert(int index, std::string line);
    void Delete(int index);
    void Clear();

    // Every line followed by CR LF.
    std::string Text() const;
    // Replaces the lines with those of the text, split at CR LF, lone CR and lone LF;
    // a line break at the very end starts no further line.
    void SetText(std::string_view text);
    // Copies the other list's lines, inside one update bracket.
    void Assign(const TStringList& other);

    void BeginUpdate() { ++updateCount_; }
    void EndUpdate();
    bool Updating() const { return updateCount_ > 0; }

  private:
    void Changed();

    std::vector<std::string> lines_;
    int updateCount_ = 0;
    bool changedInBracket_ = false;
};

// Splits text into lines the way the list and the dump writer do.
std::vector<std::string_view> SplitLines(std::string_view text);

} // namespace kesto
