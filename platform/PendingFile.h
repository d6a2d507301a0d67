#pragma once
// A file that appears under its name only once it is complete. It is written under a temporary
// name beside the target (same folder, so the final rename cannot cross file systems) and
// renamed to the target by Commit; a file that is never committed is removed. Nobody ever finds
// a partial file under the target's name, and a failed write leaves no file behind. A target
// that exists as a device or a pipe is written directly.

#include "platform/Stream.h"

#include <memory>
#include <string>

namespace kesto {

class TPendingFile {
  public:
    // Creates the temporary file, readable and writable by its owner only. Raises
    // FileCreateError naming the target when the folder does not take a new file.
    explicit TPendingFile(const std::string& target);
    // Removes the temporary file unless it was committed.
    ~TPendingFile();
    TPendingFile(const TPendingFile&) = delete;
    TPendingFile& operator=(const TPendingFile&) = delete;

    // The stream to write into; its errors name the target.
    TFileStream& Stream() { return *stream_; }
    const std::string& TemporaryName() const { return temporaryName_; }

    // Writes out what is buffered, makes it durable and renames the file to the target,
    // replacing a file of that name. Raises when any of it fails; the target is then untouched.
    void Commit();

  private:
    std::string target_;
    std::string temporaryName_;
    std::unique_ptr<TFileStream> stream_;
    bool committed_ = false;
    bool inPlace_ = false; // the target is a device or a pipe, written directly
};

} // namespace kesto
