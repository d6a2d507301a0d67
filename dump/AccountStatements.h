#pragma once
// What a dump writes to recreate the server's accounts: every account with its authentication as
// the server reports it, every role as a role, then every grant, role grants and default roles
// included. Nothing written can create an account without the authentication it had: an
// account is created only by its own CREATE USER, and its grants follow that.

#include <string>
#include <vector>

namespace kesto {

class TMyConnection;

// The statements, without terminator, in the order they must run. An account the server cannot
// show (SHOW CREATE USER fails) is left out with its grants; one without grants is created only.
std::vector<std::string> AccountStatements(TMyConnection& connection);

} // namespace kesto
