#pragma once
// ASPI managers reached through their two entry points. The system's WNASPI32 is bound by
// SystemAspi (os/aspi.h); a stand-in manager (a pair of functions that answer the SRB records of
// aspi_srb.h) is bound with MakeAspiManager.

#include <cstdint>
#include <memory>

#include "os/aspi.h"

namespace os::win32 {

// The entry points' signatures (the default calling convention of a 32-bit process, cdecl).
using GetAspiSupportInfoEntry = std::uint32_t (*)();
using SendAspiCommandEntry = std::uint32_t (*)(void* srb);

// How Execute waits for a pending command: on an event the manager signals (SRB_EVENT_NOTIFY),
// or by polling SRB_Status, as when no event can be created.
enum class AspiWait : std::uint8_t { Event, Poll };

std::unique_ptr<AspiManager> MakeAspiManager(GetAspiSupportInfoEntry supportInfo, SendAspiCommandEntry sendCommand,
                                             AspiWait wait = AspiWait::Event);

// What a manager does when a command with event notification completes: signals the event
// named in SRB_PostProc.
void SignalAspiEvent(void* event);

}  // namespace os::win32
