#pragma once
// The long options of the programs that run from a terminal (zerfin for Linux, zerfin-sim), beside
// the slash options of the command line: each long option stands for its slash twin, so the run
// sees exactly the parameters the slash form would have given it. "--help" and "--version" have
// no twin: the process entry prints their text and ends.
//
// Parameters that are not long options pass unchanged (a "--" parameter the table does not know
// too, as the command line ignores a slash parameter that matches nothing).

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "common/config_block.h"

namespace app {

enum class LongOptionsOutcome {
    Run,          // run with `arguments`
    ShowHelp,     // print LongOptionsHelp and end with the success code
    ShowVersion,  // print the version and end with the success code
    Refused,      // an option that needs a value has none: print `error` and end with the failure code
};

struct LongOptions {
    LongOptionsOutcome outcome = LongOptionsOutcome::Run;
    std::vector<std::string> arguments;  // the parameters with every long option in its slash form
    std::string error;
};

// Translates "--silent", "--log", "--check", "--report FILE" (or "--report=FILE"), "--backup",
// "--restore FILE" (or "--restore=FILE"); "--help" and "--version" end the translation.
LongOptions TranslateLongOptions(const std::vector<std::string>& arguments);

// For a process entry: translates `arguments` in place. Prints the help or the version (of the
// program and of the package in `block`) on `out`, or the refusal on `err`, and returns the exit
// code when the process ends there; nothing when the run goes on.
std::optional<int> TakeLongOptions(std::vector<std::string>& arguments, std::string_view program,
                                   const common::ConfigBlock& block, std::ostream& out, std::ostream& err);

// The usage text of `program`: every option in its slash and long form, and the exit codes.
std::string LongOptionsHelp(std::string_view program);

}  // namespace app
