#pragma once
// The firmware backups a run left beside its run log, read from the simulated machine's files:
// each ".bin" file with its bytes and its description as the program reads it back.

#include <optional>
#include <string>
#include <vector>

#include "drives/flash_backup_record.h"
#include "sim/memory_files.h"

namespace e2e {

struct SavedBackup {
    std::string path;
    std::vector<std::uint8_t> bytes;
    std::optional<drives::BackupResult> description;
};

inline std::vector<SavedBackup> SavedBackups(sim::MemoryFiles& files) {
    std::vector<SavedBackup> backups;
    for (const std::string& path : files.Paths()) {
        if (!path.ends_with(".bin") || path.find('\\') != std::string::npos || path.find('/') != std::string::npos)
            continue;
        SavedBackup backup{.path = path, .bytes = files.Get(path).value_or(std::vector<std::uint8_t>{})};
        backup.description = drives::ParseBackupDescription(files.Text(drives::DescriptionPathOf(path)));
        backups.push_back(std::move(backup));
    }
    return backups;
}

}  // namespace e2e
