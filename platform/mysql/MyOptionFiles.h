#pragma once
// The standard option files of the MariaDB client tools (/etc/mysql/my.cnf, ~/.my.cnf, ...),
// read by libmariadb itself at connect time. A connection that asks for them takes from the
// files whatever its own settings leave open.

#include <string>
#include <utility>
#include <vector>

struct st_mysql;

namespace kesto {

struct TMyOptionFiles {
    std::string Group;     // empty: no file is read; else the [client] groups and this one
    std::string File;      // read only this file instead of the standard ones
    std::string ExtraFile; // read after the system-wide files and before the user's own
};

// Option-file keys with the values the program itself sets ("ssl-ca", "/etc/ca.pem").
using TMyOptionOverrides = std::vector<std::pair<std::string, std::string>>;

// Points libmariadb at the files to read during mysql_real_connect. libmariadb applies the
// files over every option set before, so settings of the program that must win over the files
// are written after them into a temporary file of includes (as is an extra file, which
// libmariadb cannot read beside the standard ones). Lives as long as the connect attempt.
class TMyOptionFileReading {
  public:
    TMyOptionFileReading(st_mysql* mysql, const TMyOptionFiles& files, const TMyOptionOverrides& overrides);
    ~TMyOptionFileReading();
    TMyOptionFileReading(const TMyOptionFileReading&) = delete;
    TMyOptionFileReading& operator=(const TMyOptionFileReading&) = delete;

  private:
    std::string includes_; // the temporary file, when there is one
};

} // namespace kesto
