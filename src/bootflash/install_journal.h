#pragma once
// What the boot-time hand-off changed on the machine, kept so that a hand-off that cannot be
// finished leaves the machine as it found it: every file it wrote (with the bytes a replaced
// file had before) and every registry value it set (with the value it replaced). Rolling back
// undoes them newest first.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "os/files.h"
#include "os/registry.h"

namespace bootflash {

class InstallJournal {
public:
    InstallJournal(os::Files& files, os::Registry& registry) : files_(files), registry_(registry) {}
    InstallJournal(const InstallJournal&) = delete;
    InstallJournal& operator=(const InstallJournal&) = delete;

    // Creates or replaces the file with `data`. A file that exists is read first so that it can be
    // put back; when it cannot be read it is left alone and the answer is false. False when the
    // write fails (whatever the failed write left is undone by RollBack).
    bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& data);

    // Sets the value `name` of the already open key `key` (HKEY_LOCAL_MACHINE `path`) after
    // recording the value it had. False when the write is refused.
    bool SetValue(os::RegistryKey& key, const std::string& path, const std::string& name,
                  const os::RegistryValue& value);

    // Puts every recorded file and value back as it was, newest first. Returns false when one of
    // them could not be restored (the others still are).
    bool RollBack();

    bool Empty() const { return changes_.empty(); }

private:
    struct Change {
        enum class Kind : std::uint8_t { File, RegistryValue } kind = Kind::File;
        std::string path;                                  // file path, or registry key path
        std::string name;                                  // registry value name
        std::optional<std::vector<std::uint8_t>> oldFile;  // the replaced file's bytes
        std::optional<os::RegistryValue> oldValue;         // the replaced value
    };

    os::Files& files_;
    os::Registry& registry_;
    std::vector<Change> changes_;
};

}  // namespace bootflash
