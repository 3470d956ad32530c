// orvo: the command line of the library. Every command is a thin use of the library's API:
// the services' components and call tables, the run-time class model, the XML engine, the
// name-value paths, request documents and JSON forms of schema objects, the session store.
//
// Each command lives in a file of its own and adds itself to the table of commands (command.h);
// this file makes the application, names the commands it does not know, and runs the one parsed.
//
// Exit status: 0 success, 1 a call (or check) that failed, 2 misuse, 130 Ctrl-C.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>
#include <vector>

#include <orvo/base/engine/ebay.h>
#include "tools/cli/command.h"
#include "tools/cli/interrupt.h"

namespace orvo::cli {

namespace {

std::string VersionText() {
  return "orvo " + std::to_string(TeBay::GetORVOMajorVersion()) + "." + std::to_string(TeBay::GetORVOMinorVersion());
}

// The subcommands of `cmd` that people see (the completion's helper left out).
std::vector<CLI::App*> Listed(const CLI::App& cmd) {
  std::vector<CLI::App*> listed;
  for (CLI::App* sub : const_cast<CLI::App&>(cmd).get_subcommands([](CLI::App*) { return true; }))
    if (!sub->get_group().empty()) listed.push_back(sub);
  return listed;
}

CLI::App* Subcommand(const CLI::App& cmd, const std::string& name) {
  for (CLI::App* sub : const_cast<CLI::App&>(cmd).get_subcommands([](CLI::App*) { return true; }))
    if (sub->get_name() == name) return sub;
  return nullptr;
}

std::string CommandPath(const CLI::App* cmd) {
  std::string path;
  for (; cmd; cmd = cmd->get_parent()) path = cmd->get_name() + (path.empty() ? "" : " " + path);
  return path;
}

// The command named by `words` ("bulk", "run"), from `top`; Misuse naming the first word that
// is none.
CLI::App* CommandNamed(CLI::App& top, const std::vector<std::string>& words) {
  CLI::App* cur = &top;
  for (const std::string& w : words) {
    CLI::App* next = Subcommand(*cur, w);
    if (!next || next->get_group().empty()) {
      std::string names;
      for (CLI::App* sub : Listed(*cur)) names += (names.empty() ? "" : ", ") + sub->get_name();
      throw Misuse{"no command " + w + " in " + CommandPath(cur) + " (its commands: " + names + "; see " +
                   CommandPath(cur) + " --help)"};
    }
    cur = next;
  }
  return cur;
}

// The words before the first option that name commands where a command is required: the first
// one that names none is a mistake CLI11 would only report as a missing command.
void RefuseUnknownCommands(CLI::App& app, int argc, char** argv) {
  CLI::App* cur = &app;
  for (int i = 1; i < argc; ++i) {
    std::string word = argv[i];
    if (word.starts_with("-") || Listed(*cur).empty()) return;
    CLI::App* next = Subcommand(*cur, word);
    if (!next) {
      CommandNamed(*cur, {word});  // raises, naming it
      return;
    }
    cur = next;
  }
}

int Run(int argc, char** argv) {
  CLI::App app{"orvo: call the marketplace's services from the command line", "orvo"};
  app.set_version_flag("--version", VersionText());
  app.require_subcommand(1);
  app.footer("Exit status: 0 success, 1 the call failed, 2 misuse, 130 Ctrl-C. See orvo help COMMAND, man orvo.");

  Commands commands;
  AddDiscoveryCommands(app, commands);
  AddCallCommand(app, commands);
  AddSessionCommands(app, commands);
  AddBulkCommands(app, commands);
  AddCompletionCommand(app, commands);

  std::vector<std::string> topic;
  auto* help = app.add_subcommand("help", "the help of the program or of a command (orvo help bulk run)");
  help->add_option("command", topic, "a command and its subcommands");
  commands.push_back({help, [&] {
                        // Made by the formatter: App::help() would show the help command's own.
                        CLI::App* cmd = CommandNamed(app, topic);
                        std::fputs(cmd->get_formatter()->make_help(cmd, CommandPath(cmd), CLI::AppFormatMode::Normal).c_str(),
                                   stdout);
                        return kExitOk;
                      }});

  try {
    RefuseUnknownCommands(app, argc, argv);
    app.parse(argc, argv);
  } catch (const Misuse& m) {
    std::fprintf(stderr, "orvo: %s\n", m.message.c_str());
    return kExitMisuse;
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e);
    // The command the mistake is in: the deepest one parsed so far.
    std::string where = "orvo";
    for (CLI::App* cur = &app; !cur->get_subcommands().empty();) {
      cur = cur->get_subcommands().front();
      where += " " + cur->get_name();
    }
    std::fprintf(stderr, "orvo: %s (see %s --help)\n", e.what(), where.c_str());
    return kExitMisuse;
  }

  try {
    for (const Command& c : commands)
      if (c.app->parsed()) return c.run();
    return kExitMisuse;  // CLI11 requires a command: not reached
  } catch (const Misuse& m) {
    std::fprintf(stderr, "orvo: %s\n", m.message.c_str());
    return kExitMisuse;
  }
}

}  // namespace
}  // namespace orvo::cli

int main(int argc, char** argv) {
  orvo::cli::InstallInterruptHandler();
  try {
    return orvo::cli::Run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "orvo: %s\n", e.what());
    return orvo::cli::kExitFailed;
  }
}
