#pragma once
// An INI file read and written the way the Windows profile functions do it: every call goes
// to the file itself, sections and keys match without regard to case, a missing file,
// section or key yields the caller's default, and writing one value rewrites only that line
// (or adds it), keeping comments, order and every other section as they were.

#include <string>

namespace kesto {

class TIniFile {
  public:
    explicit TIniFile(std::string fileName) : fileName_(std::move(fileName)) {}

    const std::string& FileName() const { return fileName_; }

    // The value's blanks around it are dropped, and one pair of matching quotes around it.
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) const;
    // Decimal text, or hexadecimal after "$" or "0x"; text that is no number gives the default.
    int ReadInteger(const std::string& section, const std::string& key, int defaultValue) const;
    // Creates the file and the section when needed; raises FileCreateError when it cannot write.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);

  private:
    std::string fileName_;
};

} // namespace kesto
