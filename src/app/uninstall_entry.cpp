/*
 * Writes the uninstall entry in HKEY_LOCAL_MACHINE. A missing key is created first, and then the
 * same key is opened for writing.
 */
#include "app/uninstall_entry.h"

namespace app {

void RegisterUninstallEntry(os::Registry& registry) {
    if (!registry.KeyExists(os::RegistryRoot::LocalMachine, kUninstallKey)) {
        registry.CreateKey(os::RegistryRoot::LocalMachine, kUninstallKey);
    }
    auto key = registry.OpenKey(os::RegistryRoot::LocalMachine, kUninstallKey, os::RegistryAccess::ReadWrite);
    // If the open fails, nothing is written and nothing is reported.
    if (!key) return;
    key->Write("DisplayName", os::RegistryValue::String("Updex"));
    key->Write("UninstallString", os::RegistryValue::String("Updex"));
}

}  // namespace app
