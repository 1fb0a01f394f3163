// The program's command line: --help, --version, --hidden, nothing else.
#pragma once

#include <string>
#include <vector>

namespace lirova {

enum class CommandLineAction { Run, Help, Version, Error };

struct CommandLine {
  CommandLineAction action = CommandLineAction::Run;
  std::string output;   // what to print: on stdout for Help and Version, on stderr for Error
  int exit_code = 0;    // for everything but Run
  bool hidden = false;  // Run: start without showing the window (the tray has it)
};

// args: argv without the program name. UTF-8 texts.
CommandLine parse_command_line(const std::vector<std::string>& args);

}  // namespace lirova
