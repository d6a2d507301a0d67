#pragma once
// A subcommand of kesto: the parser node it registered and the action to take when the
// command line chose it. Parsing and running are kept apart so that every usage error is
// known (exit status 2) before anything touches a server or a file.

#include <functional>

namespace CLI {
class App;
} // namespace CLI

namespace kesto::cli {

struct TCommand {
    CLI::App* parser = nullptr;
    std::function<void()> run;
};

} // namespace kesto::cli
