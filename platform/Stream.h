#pragma once
// Byte streams: a file stream and a memory stream. Reads and writes happen at the current
// position; sizes and offsets are 64-bit.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kesto {

class TStream {
  public:
    virtual ~TStream() = default;

    // Reads up to count bytes; answers how many were read (0 at the end).
    virtual int64_t Read(void* buffer, int64_t count) = 0;
    // Writes all bytes or raises StreamWriteError.
    virtual void Write(const void* buffer, int64_t count) = 0;
    virtual int64_t Position() const = 0;
    virtual void SetPosition(int64_t position) = 0;
    virtual int64_t Size() const = 0;

    // Reads exactly count bytes or raises StreamReadError.
    void ReadBuffer(void* buffer, int64_t count);
    void Write(std::string_view bytes) { Write(bytes.data(), static_cast<int64_t>(bytes.size())); }
};

enum class FileMode {
    Create,    // create or truncate, write only; readable and writable by the owner only
    CreateNew, // as Create, but fails when a file of that name exists already
    OpenRead,  // an existing file, read only
};

class TFileStream final : public TStream {
  public:
    // Raises FileCreateError or FileOpenError naming the file and the system's reason.
    TFileStream(const std::string& fileName, FileMode mode);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    int64_t Read(void* buffer, int64_t count) override;
    void Write(const void* buffer, int64_t count) override;
    using TStream::Write;
    int64_t Position() const override;
    void SetPosition(int64_t position) override;
    int64_t Size() const override;

    // Writes buffered bytes to the file; raises StreamWriteError on failure.
    void Flush();
    // Flushes and waits until the file's bytes are on the disk; raises StreamWriteError.
    void Sync();
    const std::string& FileName() const { return fileName_; }
    // The name that errors of later reads and writes give: a file written under a temporary
    // name is known to its reader by the name it will have.
    void ReportAs(const std::string& name) { reportedName_ = name; }

  private:
    void WriteThrough(const char* data, int64_t count);

    std::string fileName_;
    std::string reportedName_;
    int fd_ = -1;
    int64_t filePosition_ = 0;  // position of the descriptor
    std::vector<char> pending_; // buffered writes, to land at filePosition_
};

class TMemoryStream final : public TStream {
  public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::string bytes) : data_(std::move(bytes)) {}

    int64_t Read(void* buffer, int64_t count) override;
    void Write(const void* buffer, int64_t count) override;
    using TStream::Write;
    int64_t Position() const override { return position_; }
    void SetPosition(int64_t position) override { position_ = position; }
    int64_t Size() const override { return static_cast<int64_t>(data_.size()); }

    const std::string& Data() const { return data_; }

  private:
    std::string data_;
    int64_t position_ = 0;
};

} // namespace kesto
