#include "lowlevel/nt_port.h"

namespace lowlevel {

namespace {

constexpr std::uint32_t kKernelDriver = 1;   // SERVICE_KERNEL_DRIVER
constexpr std::uint32_t kDemandStart = 3;    // SERVICE_DEMAND_START
constexpr std::uint32_t kErrorIgnore = 0;    // SERVICE_ERROR_IGNORE
constexpr std::uint32_t kAutoStart = 2;      // the registry entry's "Start"
constexpr std::uint32_t kErrorNormal = 1;    // the registry entry's "ErrorControl"

std::string Join(const std::string& directory, const std::string& name) {
    if (!directory.empty() && directory.back() == '\\') return directory + name;
    return directory + "\\" + name;
}

}  // namespace

TNtPort::TNtPort(NtPortSeams seams, PortIoKitFiles kit) : seams_(seams), kit_(kit) {
    if (!Install()) return;
    ports_ = seams_.library.Load(failure_);
    if (!ports_) return;
    usable_ = ports_->Usable();
    if (usable_) failure_.clear();
}

bool TNtPort::NtFamily() {
    os::VersionRecord version;
    return seams_.system.ReadVersion(version) && version.platformId == os::kPlatformNT;
}

bool TNtPort::Install() {
    const bool nt = NtFamily();
    if (kit_.library.empty() || (nt && kit_.driver.empty())) {
        failure_ = "the port-I/O kit is not packed into the program";
        return false;
    }
    std::string systemDirectory;
    if (!seams_.system.SystemDirectory(systemDirectory) || systemDirectory.empty()) {
        failure_ = "the system directory cannot be read";
        return false;
    }
    if (nt) RegisterServiceKey(systemDirectory);

    bool written = false;
    if (!PlaceFile(Join(systemDirectory, kNtPortLibraryName), kit_.library, written)) {
        failure_ = std::string("\"") + kNtPortLibraryName + "\" cannot be written to the system directory";
        return false;
    }
    if (!nt) return true;
    if (!PlaceFile(Join(systemDirectory, std::string("drivers\\") + kNtPortDriverName), kit_.driver, written)) {
        failure_ = std::string("\"") + kNtPortDriverName + "\" cannot be written to the system's drivers directory";
        return false;
    }
    if (written) CreateAndStartService();
    return true;
}

// An existing key is left as it is, whatever it holds.
void TNtPort::RegisterServiceKey(const std::string& systemDirectory) {
    if (seams_.registry.KeyExists(os::RegistryRoot::LocalMachine, kNtPortServiceKey)) return;
    auto key = seams_.registry.CreateKey(os::RegistryRoot::LocalMachine, kNtPortServiceKey);
    if (!key) return;
    key->Write("Type", os::RegistryValue::Dword(kKernelDriver));
    key->Write("Start", os::RegistryValue::Dword(kAutoStart));
    key->Write("ErrorControl", os::RegistryValue::Dword(kErrorNormal));
    key->Write("DisplayName", os::RegistryValue::String(kNtPortDisplayName));
    key->Write("ImagePath", os::RegistryValue::ExpandString("\\??\\" + systemDirectory + "\\drivers\\" + kNtPortDriverName));
}

bool TNtPort::PlaceFile(const std::string& path, std::span<const std::uint8_t> content, bool& written) {
    std::uint64_t size = 0;
    if (seams_.files.Exists(path) && seams_.files.Size(path, size) && size == content.size()) return true;
    seams_.files.WriteAll(path, std::vector<std::uint8_t>(content.begin(), content.end()));
    written = true;
    return seams_.files.Exists(path);
}

// The results are not used: a service that exists already or does not start shows in the
// library's test access.
void TNtPort::CreateAndStartService() {
    os::ServiceConfig config;
    config.name = kNtPortServiceName;
    config.displayName = kNtPortDisplayName;
    config.binaryPath = std::string("System32\\Drivers\\") + kNtPortDriverName;
    config.serviceType = kKernelDriver;
    config.startType = kDemandStart;
    config.errorControl = kErrorIgnore;
    std::uint32_t error = 0;
    seams_.services.Install(config, error);
    seams_.services.Run(kNtPortServiceName, error);
}

}  // namespace lowlevel
