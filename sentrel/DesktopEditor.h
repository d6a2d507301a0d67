#pragma once
// Opens a text file in the desktop's editor and returns at once, without waiting for it.

#include <string>

namespace kesto {

// Answers false when no editor could be started.
bool OpenInTextEditor(const std::string& fileName);

} // namespace kesto
