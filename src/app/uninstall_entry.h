#pragma once
// The uninstall entry of the OEM package, written at start-up in edition 8. The main window's
// construction calls RegisterUninstallEntry (its TZerfinMain::RegisterUninstallEntry step).

#include "os/registry.h"

namespace app {

inline constexpr const char* kUninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Updex";

// Under HKEY_LOCAL_MACHINE: creates the key when it does not exist, opens it for writing and
// writes the strings "DisplayName" = "Updex" and "UninstallString" = "Updex". Every error is
// ignored (a standard user simply gets no entry); writing it again gives the same values.
void RegisterUninstallEntry(os::Registry& registry);

}  // namespace app
