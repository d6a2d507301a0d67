#include "platform/mysql/MyOptionFiles.h"

#include "platform/Errors.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mysql.h>
#include <unistd.h>
#include <vector>

namespace kesto {
namespace {

// libmariadb reads one file or the standard set, never the standard set plus one. The
// standard set, in libmariadb's order, with the extra file before the user's own; a file that
// is missing is skipped by the reader.
std::vector<std::string> StandardFilesAround(const std::string& extraFile) {
    // The extra file may be empty: then only the standard set is read.
    std::vector<std::string> files{"/etc/my.cnf", "/etc/mysql/my.cnf"};
    for (const char* variable : {"MARIADB_HOME", "MYSQL_HOME"}) {
        if (const char* home = std::getenv(variable); home && *home) {
            files.push_back(std::string(home) + "/my.cnf");
            break;
        }
    }
    if (!extraFile.empty()) files.push_back(extraFile);
    if (const char* home = std::getenv("HOME"); home && *home)
        files.push_back(std::string(home) + "/.my.cnf");
    return files;
}

std::string WriteIncludes(const std::vector<std::string>& files, const std::string& group,
                          const TMyOptionOverrides& overrides) {
    const char* tmp = std::getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/kesto-options-XXXXXX";
    int fd = ::mkstemp(path.data());
    if (fd < 0) throw FileCreateError(path, std::strerror(errno));
    std::string text;
    for (const auto& file : files)
        text += "!include " + file + "\n";
    if (!overrides.empty()) text += "[" + group + "]\n";
    for (const auto& [key, value] : overrides) {
        if (value.find_first_of("\r\n") != std::string::npos)
            throw Error("The value of " + key + " must not span lines");
        text += key + "=" + value + "\n";
    }
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    if (!written) {
        ::unlink(path.c_str());
        throw FileCreateError(path, "The option includes could not be written.");
    }
    return path;
}

void RequireReadable(const std::string& file) {
    if (::access(file.c_str(), R_OK) != 0) throw FileOpenError(file, std::strerror(errno));
}

} // namespace

TMyOptionFileReading::TMyOptionFileReading(st_mysql* mysql, const TMyOptionFiles& files,
                                           const TMyOptionOverrides& overrides) {
    if (files.Group.empty()) return;
    // The reader skips a file it cannot open; a file named on purpose must not vanish silently.
    if (!files.File.empty()) RequireReadable(files.File);
    if (!files.ExtraFile.empty()) RequireReadable(files.ExtraFile);
    std::string file = files.File;
    if (!files.ExtraFile.empty() || !overrides.empty()) {
        const std::vector<std::string> read =
            file.empty() ? StandardFilesAround(files.ExtraFile) : std::vector<std::string>{file};
        file = includes_ = WriteIncludes(read, files.Group, overrides);
    }
    if (!file.empty()) mysql_optionsv(mysql, MYSQL_READ_DEFAULT_FILE, file.c_str());
    mysql_optionsv(mysql, MYSQL_READ_DEFAULT_GROUP, files.Group.c_str());
}

TMyOptionFileReading::~TMyOptionFileReading() {
    if (!includes_.empty()) ::unlink(includes_.c_str());
}

} // namespace kesto
