#pragma once
// Where the console back-end reads the user's answers: the process's standard input when it is a
// terminal, or any stream (tests, scripted runs).

#include <cstdint>
#include <istream>
#include <memory>
#include <string>

namespace ui::console {

class TerminalInput {
public:
    enum class Read : std::uint8_t { Line, Timeout, End };

    virtual ~TerminalInput() = default;
    // True when a person can answer (a terminal is attached).
    virtual bool Interactive() const = 0;
    // Reads one line (without its line end), waiting at most `timeoutMs` of real time
    // (UINT64_MAX: no limit). End when the input is closed.
    virtual Read ReadLine(std::string& line, std::uint64_t timeoutMs) = 0;
};

// The standard input: interactive when it is a terminal. Waits with a time limit where the
// system can (POSIX); elsewhere a read waits for its line.
std::unique_ptr<TerminalInput> StandardInput();

// Lines from a stream; never times out.
class StreamInput final : public TerminalInput {
public:
    StreamInput(std::istream& stream, bool interactive) : stream_(stream), interactive_(interactive) {}
    bool Interactive() const override { return interactive_; }
    Read ReadLine(std::string& line, std::uint64_t timeoutMs) override;

private:
    std::istream& stream_;
    bool interactive_;
};

}  // namespace ui::console
