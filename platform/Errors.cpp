/*
 * Builds the file errors' messages from the quoted file name and the reason, and raises
 * AssertionFailure for a failed Assert.
 */
#include "platform/Errors.h"

namespace kesto {

FileCreateError::FileCreateError(const std::string& fileName, const std::string& reason)
    : Error("Cannot create file \"" + fileName + "\". " + reason) {}

FileOpenError::FileOpenError(const std::string& fileName, const std::string& reason)
    : Error("Cannot open file \"" + fileName + "\". " + reason) {}

void FailAssertion(const std::string& message) {
    throw AssertionFailure(message);
}

} // namespace kesto
