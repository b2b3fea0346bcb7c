/*
 * Maps long options onto the program's slash options ahead of the rest of the command-line
 * handling, and prints the help and version texts. TranslateLongOptions makes one pass, looking
 * each "--" argument up in kLongOptions and replacing it with its slash twin and value. It stops
 * early for --help, --version or a missing value. TakeLongOptions turns that outcome into either a
 * rewritten argument list (nullopt, the run goes on) or an exit code after printing.
 * LongOptionsHelp builds its option lines from the same table, so each row appears in both.
 */
#include "app/long_options.h"

#include <array>
#include <cstring>
#include <utility>

#include "app/program_version.h"
#include "common/exit_codes.h"

namespace app {
namespace {

struct LongOption {
    std::string_view name;       // "--silent"
    std::string_view slash;      // its slash twin; empty for --help and --version
    std::string_view valueName;  // "FILE" when it takes one; empty otherwise
    std::string_view help;
};

// One row per long option, in the order --help lists them.
constexpr std::array<LongOption, 8> kLongOptions{{
    {.name = "--silent", .slash = "/S", .valueName = "", .help = "no questions: every box takes its default answer"},
    {.name = "--log", .slash = "/LOG", .valueName = "", .help = "append the run log to log.txt in the current folder"},
    {.name = "--check", .slash = "/CHECK", .valueName = "",
     .help = "say for each drive what an update would do; write nothing"},
    {.name = "--report", .slash = "/REPORT", .valueName = "FILE",
     .help = "write a JSON report of the run to FILE (docs/report.md)"},
    {.name = "--backup", .slash = "/BACKUP", .valueName = "", .help = "save each drive's firmware before writing it"},
    {.name = "--restore", .slash = "/RESTORE", .valueName = "FILE",
     .help = "write a backup made by this program back to its drive"},
    {.name = "--help", .slash = "", .valueName = "", .help = "print this text and end"},
    {.name = "--version", .slash = "", .valueName = "", .help = "print the program's version and end"},
}};

const LongOption* FindOption(std::string_view name) {
    // A linear search with an exact match that includes the dashes, so "--Silent" is not found.
    for (const LongOption& option : kLongOptions)
        if (option.name == name) return &option;
    return nullptr;
}

}  // namespace

LongOptions TranslateLongOptions(const std::vector<std::string>& arguments) {
    LongOptions result;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Only arguments beginning with "--" are looked at. All others, slash options and a
        // firmware file among them, pass through in their order.
        if (argument.rfind("--", 0) != 0) {
            result.arguments.push_back(argument);
            continue;
        }
        // The name is everything before the first '='; with no '=', substr(0, npos) takes the
        // whole argument.
        const std::size_t equals = argument.find('=');
        const std::string_view name = std::string_view(argument).substr(0, equals);
        const LongOption* option = FindOption(name);
        // An unknown long option, or a value on one that takes none (such as "--silent=1"), stays
        // in the list exactly as written.
        if (option == nullptr || (equals != std::string::npos && option->valueName.empty())) {
            result.arguments.push_back(argument);
            continue;
        }
        // --help and --version end translation at once and drop every other argument, including
        // those before them.
        if (option->name == "--help") return {.outcome = LongOptionsOutcome::ShowHelp, .arguments = {}, .error = {}};
        if (option->name == "--version") return {.outcome = LongOptionsOutcome::ShowVersion, .arguments = {}, .error = {}};
        result.arguments.emplace_back(option->slash);
        if (option->valueName.empty()) continue;
        // "--report=out.json" gives "/REPORT" and "out.json". "--report out.json" takes the next
        // argument, even one that starts with "--". A trailing "--report" is refused with
        // "--report needs a FILE name", and "--report=" passes an empty value.
        if (equals != std::string::npos) {
            result.arguments.push_back(argument.substr(equals + 1));
        } else if (i + 1 < arguments.size()) {
            result.arguments.push_back(arguments[++i]);
        } else {
            return {.outcome = LongOptionsOutcome::Refused,
                    .arguments = {},
                    .error = std::string(option->name) + " needs a " + std::string(option->valueName) + " name"};
        }
    }
    return result;
}

std::optional<int> TakeLongOptions(std::vector<std::string>& arguments, std::string_view program,
                                   const common::ConfigBlock& block, std::ostream& out, std::ostream& err) {
    LongOptions options = TranslateLongOptions(arguments);
    switch (options.outcome) {
        case LongOptionsOutcome::Run: arguments = std::move(options.arguments); return std::nullopt;
        case LongOptionsOutcome::ShowHelp: out << LongOptionsHelp(program); return common::exit_code::kSuccess;
        case LongOptionsOutcome::ShowVersion: {
            // The block's fields are fixed-size char arrays; strnlen stops at the first NUL or at
            // the array's end, so a field with no terminator still prints within its size.
            const auto text = [](const auto& field) { return std::string(field.data(), ::strnlen(field.data(), field.size())); };
            out << program << " " << ProgramVersion() << "\npackage: " << text(block.WindowTitle) << " "
                << text(block.VersionText) << ", for " << text(block.ModelText) << "\n";
            return common::exit_code::kSuccess;
        }
        case LongOptionsOutcome::Refused: err << program << ": " << options.error << "\n"; return common::exit_code::kFailure;
    }
    // Reached only for an outcome value outside the four enumerators handled above.
    return common::exit_code::kFailure;
}

std::string LongOptionsHelp(std::string_view program) {
    std::string text = "Usage: " + std::string(program) + " [OPTION]... [FIRMWARE-FILE]\n"
                       "Updates the firmware of the optical drives this package is made for.\n\n";
    for (const LongOption& option : kLongOptions) {
        std::string forms;
        // Options without a slash twin print only their long form.
        if (!option.slash.empty()) {
            forms = std::string(option.slash) + (option.valueName.empty() ? "" : " " + std::string(option.valueName));
            forms += ", ";
        }
        forms += std::string(option.name) + (option.valueName.empty() ? "" : " " + std::string(option.valueName));
        text += "  " + forms;
        // Pads the forms to 30 columns. "/S, --silent" is 12 characters and gets 18 blanks;
        // "/REPORT FILE, --report FILE" is 27 and gets 3. A form of 30 or more gets a single
        // blank.
        text += std::string(forms.size() < 30 ? 30 - forms.size() : 1, ' ');
        text += std::string(option.help) + "\n";
    }
    text += "  /F                            write the drive even when it has the same or a newer firmware\n"
            "  /DEBUG                        message boxes stay until they are answered\n"
            "  FIRMWARE-FILE                 write this image instead of the package's\n\n"
            "Exit codes: 0 success; " +
            std::to_string(common::exit_code::kWouldUpdate) +
            " a check found a drive to update; 259 failed or refused; 3010 success, restart required;\n"
            "others by edition (README). The process hands them over mod 256; the run log's END line and\n"
            "the report carry the full value.\n";
    return text;
}

}  // namespace app
