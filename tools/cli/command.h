// What every command of the program shares: the exit statuses, the misuse raised for a mistake
// of the command line, and the table of commands main() dispatches on. A command adds its
// subcommand and options to the application and a row to the table; its options live as long
// as the row's run function.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace orvo::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;       // the call (or check, or step of a job) failed
inline constexpr int kExitMisuse = 2;       // a mistake of the command line: one line says which
inline constexpr int kExitInterrupted = 130;  // Ctrl-C, as the shells report SIGINT

// A mistake of the command line: printed as one line, exit status 2.
struct Misuse {
  std::string message;
};

// The kind of an error record's error, for people ("service error", "transport failure").
const char* ErrorKindName(uint16_t type);

struct Command {
  CLI::App* app;            // the subcommand
  std::function<int()> run;  // runs it once it was parsed; the exit status
};
using Commands = std::vector<Command>;

// The commands of each file, added to `app` and `commands`.
void AddDiscoveryCommands(CLI::App& app, Commands& commands);
void AddCallCommand(CLI::App& app, Commands& commands);
void AddSessionCommands(CLI::App& app, Commands& commands);
void AddBulkCommands(CLI::App& app, Commands& commands);
void AddCompletionCommand(CLI::App& app, Commands& commands);

}  // namespace orvo::cli
