#pragma once
// How long the transport waits for one command before it gives up on it, chosen by what the
// command makes the drive do. A drive that stops answering then ends an update within minutes
// (the retries of a chunk or a commit multiply these times) instead of holding the program for
// days, while a commit that erases and programs a slow flash chip still has minutes to finish.

#include <cstdint>

#include "atapi/cdb_templates.h"

namespace atapi {

enum class CommandKind : std::uint8_t {
    Status,       // identity, readiness, sense, configuration, events, vendor information and registers
    Mechanism,    // tray, spindle and closing a session: motors that may need a while
    Transfer,     // one chunk of data into the drive's buffer or out of it, flash reads
    Programming,  // the drive erases or programs its flash: commits and the vendor downloads
};

// Seconds per kind; docs/architecture.md explains the choice.
inline constexpr std::uint32_t kStatusTimeoutSeconds = 20;
inline constexpr std::uint32_t kMechanismTimeoutSeconds = 2 * 60;
inline constexpr std::uint32_t kTransferTimeoutSeconds = 30;
inline constexpr std::uint32_t kProgrammingTimeoutSeconds = 3 * 60;

// The kind of a command, from its CDB. A command not known here counts as programming, the
// longest wait, so that no command the drive may still be working on is cut short.
CommandKind KindOfCommand(const Cdb& cdb);

std::uint32_t TimeoutSecondsOf(CommandKind kind);

inline std::uint32_t CommandTimeoutSeconds(const Cdb& cdb) { return TimeoutSecondsOf(KindOfCommand(cdb)); }

}  // namespace atapi
