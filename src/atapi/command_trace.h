#pragma once
// The command trace: lines in the run log for every command a drive object sends, every drive
// open and every step of the firmware transfer, written while tracing is on.

#include <string>
#include <string_view>

#include "atapi/command_status.h"
#include "os/files.h"

namespace atapi {

// The marker message a drive object traces after every command: it asks for the command line only.
inline constexpr std::string_view kCommandTraceMarker = "CDB_LOG";

// The text one trace call writes: the message line ("<message> \n") unless the message holds
// the marker, then, when the last command failed or the marker was given, the command line of
// `last` (its CDB, elapsed seconds, bytes moved, time-out flag and sense bytes). Lines end in
// `lineEnd` (the sink's own: "\r\n" in a Windows text file).
std::string ComposeTrace(const CommandStatus& last, std::string_view message, std::string_view lineEnd = "\n");

// Writes the composed text to `sink` with one write, ending its lines as the sink does, so the
// line stays whole among the other writers of the run log. Does nothing without a sink.
void WriteTrace(os::AppendFile* sink, const CommandStatus& last, std::string_view message);

}  // namespace atapi
