#include "platform/PendingFile.h"

#include "platform/Errors.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace kesto {
namespace {

// ".<name>.<random>.part" in the target's folder: hidden, and matched by no "*.sql" mask.
std::string TemporaryNameFor(const std::string& target, unsigned long random) {
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%08lx.part", random & 0xffffffffUL);
    return folder + "." + name + suffix;
}

} // namespace

TPendingFile::TPendingFile(const std::string& target) : target_(target) {
    // The rename at the end would fail on a folder; say so before any work is done.
    struct stat info {};
    const bool exists = ::stat(target.c_str(), &info) == 0;
    if (target.empty() || target.back() == '/' || (exists && S_ISDIR(info.st_mode)))
        throw FileCreateError(target, std::strerror(EISDIR));
    if (exists && !S_ISREG(info.st_mode)) {
        // A device or a pipe (/dev/null, a FIFO) is written as it is: renaming a file over it
        // would replace the device, and what went through a pipe cannot be taken back anyway.
        stream_ = std::make_unique<TFileStream>(target, FileMode::Create);
        inPlace_ = true;
        return;
    }
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0;; ++attempt) {
        temporaryName_ = TemporaryNameFor(target, static_cast<unsigned long>(random()));
        try {
            stream_ = std::make_unique<TFileStream>(temporaryName_, FileMode::CreateNew);
            break;
        } catch (const FileCreateError&) {
            if (errno == EEXIST && attempt < 100) continue;
            throw FileCreateError(target, std::strerror(errno));
        }
    }
    stream_->ReportAs(target);
}

TPendingFile::~TPendingFile() {
    if (committed_ || inPlace_) return;
    stream_.reset();
    ::unlink(temporaryName_.c_str());
}

void TPendingFile::Commit() {
    if (inPlace_) {
        stream_->Flush();
        committed_ = true;
        return;
    }
    stream_->Sync();
    if (::rename(temporaryName_.c_str(), target_.c_str()) != 0)
        throw FileCreateError(target_, std::strerror(errno));
    committed_ = true;
}

} // namespace kesto
