/*
 * Backs the os:: system, registry and library interfaces with the plain SystemState, RegistryState
 * and LibraryState structs. SimSystemInfo answers each query from SystemState under its mutex, and
 * it appends the program's requests (exits, shell runs, named mutexes) back into that state.
 * SimRegistry hands out SimKey objects that share its lock through a shared_ptr and look up their
 * key by name on every call, so deleting a key after it was opened makes later writes through it
 * fail. SimLibraries copies a library's export set into a SimLibrary whose entry points are only
 * present or absent.
 */
#include "sim/system/sim_system.h"

#include <algorithm>
#include <cctype>

namespace sim {
namespace {

// Destroying it removes the name from SystemState::mutexes under the same lock SimSystemInfo uses,
// so MutexExists then answers false. It holds references, so it must not outlive the SimSystemInfo
// and the state it came from.
class SimMutex final : public os::NamedMutex {
public:
    SimMutex(std::mutex& lock, SystemState& state, std::string name)
        : lock_(lock), state_(state), name_(std::move(name)) {}
    ~SimMutex() override {
        std::lock_guard guard(lock_);
        state_.mutexes.erase(name_);
    }

private:
    std::mutex& lock_;
    SystemState& state_;
    std::string name_;
};

// Marks an entry point as present; never called.
const char kEntryPointMarker = 0;

class SimLibrary final : public os::DynamicLibrary {
public:
    explicit SimLibrary(std::set<std::string> exports) : exports_(std::move(exports)) {}
    // Callers can only test the result for null: a listed export gives the marker's address, and
    // anything else gives null.
    void* EntryPoint(const std::string& name) override {
        return exports_.count(name) != 0 ? const_cast<char*>(&kEntryPointMarker) : nullptr;
    }

private:
    std::set<std::string> exports_;
};

// Keeps the key's lower-case full name rather than an iterator, so each call finds the key again
// and sees deletions; value names compare without regard to case.
class SimKey final : public os::RegistryKey {
public:
    SimKey(std::shared_ptr<std::mutex> lock, RegistryState& state, std::string key, bool writable)
        : lock_(std::move(lock)), state_(state), key_(std::move(key)), writable_(writable) {}

    bool Read(const std::string& name, os::RegistryValue& value) override {
        std::lock_guard guard(*lock_);
        auto* entry = Entry(name);
        if (entry == nullptr) return false;
        value = entry->second;
        return true;
    }

    bool Write(const std::string& name, const os::RegistryValue& value) override {
        std::lock_guard guard(*lock_);
        if (!writable_) return false;
        auto key = state_.keys.find(key_);
        if (key == state_.keys.end()) return false;  // deleted while open
        // A match keeps the stored name's spelling and position and replaces only the data; a new
        // name is appended, so values stay in first-written order.
        if (auto* entry = Entry(name)) entry->second = value;
        else key->second.values.emplace_back(name, value);
        return true;
    }

    bool DeleteValue(const std::string& name) override {
        std::lock_guard guard(*lock_);
        if (!writable_) return false;
        auto key = state_.keys.find(key_);
        if (key == state_.keys.end()) return false;
        auto& values = key->second.values;
        const auto before = values.size();
        // Removes every value whose name matches in any case, and reports true only if at least
        // one was removed.
        std::erase_if(values, [&](const auto& entry) { return Lower(entry.first) == Lower(name); });
        return values.size() != before;
    }

    std::vector<std::string> ValueNames() override {
        std::lock_guard guard(*lock_);
        std::vector<std::string> names;
        auto key = state_.keys.find(key_);
        // A deleted key lists no names rather than failing.
        if (key == state_.keys.end()) return names;
        for (const auto& entry : key->second.values) names.push_back(entry.first);
        return names;
    }

private:
    static std::string Lower(std::string text) {
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return text;
    }

    // The pointer points into the key's value vector and is valid only until that vector changes,
    // so both callers use it while still holding the lock.
    std::pair<std::string, os::RegistryValue>* Entry(const std::string& name) {
        auto key = state_.keys.find(key_);
        if (key == state_.keys.end()) return nullptr;
        for (auto& entry : key->second.values) {
            if (Lower(entry.first) == Lower(name)) return &entry;
        }
        return nullptr;
    }

    std::shared_ptr<std::mutex> lock_;
    RegistryState& state_;
    std::string key_;
    bool writable_;
};

}  // namespace

// --- SimSystemInfo -------------------------------------------------------------------------

bool SimSystemInfo::ReadVersion(os::VersionRecord& record) {
    std::lock_guard guard(mutex_);
    if (!state_.versionReadable) return false;
    // Only the five basic fields go into a default-constructed record, so the caller's other
    // fields are reset to the VersionRecord defaults rather than kept.
    os::VersionRecord basic;
    basic.majorVersion = state_.version.majorVersion;
    basic.minorVersion = state_.version.minorVersion;
    basic.buildNumber = state_.version.buildNumber;
    basic.platformId = state_.version.platformId;
    basic.servicePack = state_.version.servicePack;
    record = basic;
    return true;
}

bool SimSystemInfo::ReadVersionEx(os::VersionRecord& record) {
    std::lock_guard guard(mutex_);
    // The full record needs both flags, so on a version without extendedVersion only ReadVersion
    // succeeds.
    if (!state_.versionReadable || !state_.extendedVersion) return false;
    record = state_.version;
    return true;
}

int SimSystemInfo::ServerR2Metric() {
    std::lock_guard guard(mutex_);
    return state_.serverR2Metric;
}

std::uint16_t SimSystemInfo::ProcessorArchitecture(bool native) {
    std::lock_guard guard(mutex_);
    // Under WOW64 only the native query sees the real architecture: for win7-x64 (x64, wow64) the
    // native query gives the x64 value and the plain query the Intel one.
    if (native || !state_.wow64) return state_.nativeArchitecture;
    return os::kArchitectureIntel;
}

bool SimSystemInfo::IsWow64Process(bool& wow64) {
    std::lock_guard guard(mutex_);
    if (state_.wow64CallFails) return false;
    wow64 = state_.wow64;
    return true;
}

bool SimSystemInfo::ReadPowerStatus(os::PowerStatus& status) {
    std::lock_guard guard(mutex_);
    if (!state_.powerReadable) return false;
    status = state_.power;
    return true;
}

bool SimSystemInfo::ProcessTokenGroups(std::vector<os::Sid>& groups) {
    std::lock_guard guard(mutex_);
    if (!state_.tokenReadable) return false;
    groups = state_.tokenGroups;
    return true;
}

bool SimSystemInfo::EnableShutdownPrivilege() {
    std::lock_guard guard(mutex_);
    return state_.shutdownPrivilegeHeld;
}

bool SimSystemInfo::RequestExit(std::uint32_t flags) {
    // The callback is copied under the lock and called after the lock is released. std::mutex is
    // not recursive, so a callback that calls back into this object would otherwise deadlock. A
    // refused exit records nothing.
    std::function<void(std::uint32_t)> sessionEnds;
    {
        std::lock_guard guard(mutex_);
        if (!state_.exitWindowsAccepted) return false;
        state_.exitRequests.push_back(flags);
        sessionEnds = state_.sessionEnds;
    }
    if (sessionEnds) sessionEnds(flags);
    return true;
}

// An empty state string makes the call fail, and out is then left as it was.
bool SimSystemInfo::Text(const std::string& value, std::string& out) {
    std::lock_guard guard(mutex_);
    if (value.empty()) return false;
    out = value;
    return true;
}

bool SimSystemInfo::WindowsDirectory(std::string& path) { return Text(state_.windowsDirectory, path); }
bool SimSystemInfo::SystemDirectory(std::string& path) { return Text(state_.systemDirectory, path); }
bool SimSystemInfo::TempDirectory(std::string& path) { return Text(state_.tempDirectory, path); }
bool SimSystemInfo::ProgramDirectory(std::string& path) { return Text(state_.programDirectory, path); }
// Joins directory and file with one backslash: "C:\Zerfin" and "zerfin.exe" give
// "C:\Zerfin\zerfin.exe".
bool SimSystemInfo::ProgramPath(std::string& path) {
    return Text(state_.programDirectory + "\\" + state_.programFile, path);
}
bool SimSystemInfo::ComputerName(std::string& name) { return Text(state_.computerName, name); }

bool SimSystemInfo::ExecuteShell(const std::string& verb, const std::string& file, const std::string& parameters,
                                 const std::string& directory, bool show) {
    std::lock_guard guard(mutex_);
    // The request is recorded whether or not shellSucceeds lets it succeed.
    state_.shellRequests.push_back({verb, file, parameters, directory, show});
    return state_.shellSucceeds;
}

bool SimSystemInfo::MutexExists(const std::string& name) {
    std::lock_guard guard(mutex_);
    return state_.mutexes.count(name) != 0;
}

std::unique_ptr<os::NamedMutex> SimSystemInfo::CreateNamedMutex(const std::string& name) {
    std::lock_guard guard(mutex_);
    state_.mutexes.insert(name);
    return std::make_unique<SimMutex>(mutex_, state_, name);
}

// --- SimRegistry ---------------------------------------------------------------------------

bool SimRegistry::Writable(os::RegistryRoot root) const {
    // Only LocalMachine can be read-only; CurrentUser is always writable.
    return root != os::RegistryRoot::LocalMachine || state_.localMachineWritable;
}

std::unique_ptr<os::RegistryKey> SimRegistry::OpenKey(os::RegistryRoot root, const std::string& path,
                                                      os::RegistryAccess access) {
    std::lock_guard guard(*mutex_);
    const bool write = access == os::RegistryAccess::ReadWrite;
    // Returns null when the key is missing, or when write access is asked of a read-only root; a
    // read-only open of such a root still works.
    if (!state_.HasKey(root, path) || (write && !Writable(root))) return nullptr;
    return std::make_unique<SimKey>(mutex_, state_, RegistryState::KeyName(root, path), write);
}

std::unique_ptr<os::RegistryKey> SimRegistry::CreateKey(os::RegistryRoot root, const std::string& path) {
    std::lock_guard guard(*mutex_);
    // Missing parents are created too, and opening an existing key this way keeps its values.
    if (!Writable(root)) return nullptr;
    state_.CreateKey(root, path);
    return std::make_unique<SimKey>(mutex_, state_, RegistryState::KeyName(root, path), true);
}

bool SimRegistry::KeyExists(os::RegistryRoot root, const std::string& path) {
    std::lock_guard guard(*mutex_);
    return state_.HasKey(root, path);
}

bool SimRegistry::DeleteKey(os::RegistryRoot root, const std::string& path) {
    std::lock_guard guard(*mutex_);
    const std::string name = RegistryState::KeyName(root, path);
    if (!Writable(root) || state_.keys.count(name) == 0) return false;
    // Refuses a key that has subkeys. All names starting with "name\" sort together from
    // lower_bound of that prefix, so checking the first one is enough: with "hkcu\a\b" present,
    // deleting "hkcu\a" fails while deleting "hkcu\a\b" succeeds.
    const std::string prefix = name + "\\";
    const auto next = state_.keys.lower_bound(prefix);
    if (next != state_.keys.end() && next->first.compare(0, prefix.size(), prefix) == 0) return false;
    state_.keys.erase(name);
    return true;
}

// --- SimLibraries --------------------------------------------------------------------------

std::string SimLibraries::NormalName(const std::string& name) {
    std::string normal = name;
    std::transform(normal.begin(), normal.end(), normal.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // A name without any dot gets ".dll"; one with a dot, such as "Foo.DRV", is only lower-cased,
    // to "foo.drv".
    if (normal.find('.') == std::string::npos) normal += ".dll";
    return normal;
}

std::unique_ptr<os::DynamicLibrary> SimLibraries::Load(const std::string& name) {
    std::lock_guard guard(mutex_);
    const auto library = state_.exports.find(NormalName(name));
    if (library == state_.exports.end()) return nullptr;
    // The SimLibrary is given its own copy of the export set, so later changes to LibraryState do
    // not reach a library that is already loaded.
    return std::make_unique<SimLibrary>(library->second);
}

}  // namespace sim
