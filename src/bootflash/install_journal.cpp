/*
 * Records each file and registry change just before making it, so RollBack can walk the record
 * newest first, putting back old bytes or values, or removing what did not exist before. Because
 * an entry is pushed before its write runs, even a write that fails part way is undone.
 */
#include "bootflash/install_journal.h"

namespace bootflash {

bool InstallJournal::WriteFile(const std::string& path, const std::vector<std::uint8_t>& data) {
    Change change{.kind = Change::Kind::File, .path = path};
    if (files_.Exists(path)) {
        std::uint64_t size = 0;
        std::vector<std::uint8_t> old;
        // A short or failed read returns before anything is recorded or written, so the file stays
        // untouched.
        if (!files_.Size(path, size) || !files_.ReadAt(path, 0, static_cast<std::size_t>(size), old) ||
            old.size() != size) {
            return false;
        }
        change.oldFile = std::move(old);
    }
    changes_.push_back(std::move(change));
    return files_.WriteAll(path, data);
}

bool InstallJournal::SetValue(os::RegistryKey& key, const std::string& path, const std::string& name,
                              const os::RegistryValue& value) {
    Change change{.kind = Change::Kind::RegistryValue, .path = path, .name = name};
    os::RegistryValue old;
    // When no old value can be read, rollback deletes the value instead.
    if (key.Read(name, old)) change.oldValue = std::move(old);
    changes_.push_back(std::move(change));
    return key.Write(name, value);
}

bool InstallJournal::RollBack() {
    bool restored = true;
    // Newest first, so a path written twice ends with the bytes it had before the first write.
    for (auto change = changes_.rbegin(); change != changes_.rend(); ++change) {
        switch (change->kind) {
            case Change::Kind::File:
                restored &= change->oldFile ? files_.WriteAll(change->path, *change->oldFile) : files_.Remove(change->path);
                break;
            case Change::Kind::RegistryValue: {
                // The key is reopened by path, always under HKEY_LOCAL_MACHINE, so the caller's
                // key is not needed here.
                const auto key = registry_.OpenKey(os::RegistryRoot::LocalMachine, change->path, os::RegistryAccess::ReadWrite);
                if (key == nullptr) {
                    restored = false;
                    break;
                }
                os::RegistryValue current;
                if (change->oldValue) {
                    restored &= key->Write(change->name, *change->oldValue);
                } else if (key->Read(change->name, current)) {
                    restored &= key->DeleteValue(change->name);
                }
                break;
            }
        }
    }
    // Clearing makes a second RollBack do nothing and return true.
    changes_.clear();
    return restored;
}

}  // namespace bootflash
