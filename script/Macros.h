#pragma once
// Macros of a script: named texts that replace "&name" markers in its statements. A marker is
// recognised only outside strings, comments and backquoted names, and it is replaced only when
// its macro has been given a value, so statements whose data merely look like markers ('AT&T',
// a&b with no value for b) reach the server unchanged.

#include <string>
#include <string_view>
#include <vector>

namespace kesto {

struct TMacro {
    std::string Name;
    std::string Value;
    bool Active = false; // set once a value is given; an inactive macro replaces nothing

    void SetValue(std::string value) {
        Value = std::move(value);
        Active = true;
    }
};

class TMacros {
  public:
    int Count() const { return static_cast<int>(macros_.size()); }
    TMacro& operator[](int index) { return macros_.at(static_cast<size_t>(index)); }
    const TMacro& operator[](int index) const { return macros_.at(static_cast<size_t>(index)); }

    // Names compare without regard to the case of A-Z.
    TMacro* FindMacro(std::string_view name);
    const TMacro* FindMacro(std::string_view name) const;
    // Raises Error "Macro <name> not found" when there is none.
    TMacro& MacroByName(std::string_view name);
    TMacro& Add(std::string name);
    void Clear() { macros_.clear(); }
    void Assign(const TMacros& other) { macros_ = other.macros_; }

    // Rebuilds the collection from the markers found in the text, one macro per name in order
    // of first appearance; a macro whose name is found again keeps its value.
    void Scan(std::string_view text);
    bool AnyActive() const;
    // The statement with every marker of an active macro replaced by the macro's value.
    std::string Expand(std::string_view sql) const;

  private:
    std::vector<TMacro> macros_;
};

} // namespace kesto
