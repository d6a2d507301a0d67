#pragma once
// The platform's error types. Every failure of the engine is raised as one of these and
// travels up to the front end, which hands it to the application-wide handler.

#include <stdexcept>
#include <string>

namespace kesto {

class Error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// An error reported by the MySQL server or the client library; carries the server's message.
class DatabaseError : public Error {
  public:
    explicit DatabaseError(const std::string& message, unsigned code = 0) : Error(message), code_(code) {}
    unsigned Code() const { return code_; }

  private:
    unsigned code_;
};

class FileCreateError : public Error {
  public:
    FileCreateError(const std::string& fileName, const std::string& reason);
};

class FileOpenError : public Error {
  public:
    FileOpenError(const std::string& fileName, const std::string& reason);
};

class StreamReadError : public Error {
  public:
    using Error::Error;
};

class StreamWriteError : public Error {
  public:
    using Error::Error;
};

// A broken invariant of the program itself (a caller used an object in a way it never may).
class AssertionFailure : public Error {
  public:
    using Error::Error;
};

// A silent abort: handlers let it pass and show nothing.
class Abort : public Error {
  public:
    Abort() : Error("Operation aborted") {}
};

[[noreturn]] void FailAssertion(const std::string& message);
inline void Assert(bool condition, const std::string& message) {
    if (!condition) FailAssertion(message);
}

} // namespace kesto
