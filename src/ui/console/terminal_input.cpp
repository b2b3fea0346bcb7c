/*
 * Reads the user's answers one line at a time, either from the process's standard input
 * (StandardTerminal, made by StandardInput) or from any stream (StreamInput). Both drop a trailing
 * carriage return, and only the standard input on POSIX waits with a time limit before it reads.
 */
#include "ui/console/terminal_input.h"

#include <cstdio>
#include <iostream>

#if defined(_WIN32)
#include <io.h>
#else
#include <poll.h>
#include <unistd.h>
#endif

namespace ui::console {
namespace {

class StandardTerminal final : public TerminalInput {
public:
    bool Interactive() const override {
#if defined(_WIN32)
        return _isatty(_fileno(stdin)) != 0;
#else
        return isatty(STDIN_FILENO) != 0;
#endif
    }

    Read ReadLine(std::string& line, std::uint64_t timeoutMs) override {
#if !defined(_WIN32)
        if (timeoutMs != UINT64_MAX) {
            pollfd descriptor{STDIN_FILENO, POLLIN, 0};
            // poll takes an int of milliseconds, so a longer limit is capped at the largest
            // positive int instead of wrapping to a negative, endless wait.
            const int wait = timeoutMs > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(timeoutMs);
            if (poll(&descriptor, 1, wait) == 0) return Read::Timeout;
        }
#else
        (void)timeoutMs;
#endif
        if (!std::getline(std::cin, line)) return Read::End;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return Read::Line;
    }
};

}  // namespace

std::unique_ptr<TerminalInput> StandardInput() { return std::make_unique<StandardTerminal>(); }

TerminalInput::Read StreamInput::ReadLine(std::string& line, std::uint64_t) {
    if (!std::getline(stream_, line)) return Read::End;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return Read::Line;
}

}  // namespace ui::console
