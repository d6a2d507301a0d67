#pragma once
// The folder of the running executable: Sentrel keeps its settings and its backups there.

#include <string>

namespace kesto {

// The folder with its trailing separator, e.g. "/opt/sentrel/".
std::string ProgramFolder();

} // namespace kesto
