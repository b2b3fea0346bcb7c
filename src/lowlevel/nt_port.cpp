/*
 * Puts the port-I/O kit in place and opens its library. Construction runs Install, then loads the
 * library by its full system-directory path and keeps it only if it reports itself usable.
 * failure_ gathers why it is not usable, with any service error appended. Four flags record what
 * this object changed on the machine, and the destructor releases the library before undoing
 * exactly those changes.
 */
#include "lowlevel/nt_port.h"

#include <algorithm>

namespace lowlevel {

namespace {

// The registry key takes ErrorControl 1 while a service created here takes 0.
constexpr std::uint32_t kKernelDriver = 1;   // SERVICE_KERNEL_DRIVER
constexpr std::uint32_t kDemandStart = 3;    // SERVICE_DEMAND_START, for the service and its key's "Start"
constexpr std::uint32_t kErrorIgnore = 0;    // SERVICE_ERROR_IGNORE
constexpr std::uint32_t kErrorNormal = 1;    // the registry entry's "ErrorControl"

std::string Join(const std::string& directory, const std::string& name) {
    if (!directory.empty() && directory.back() == '\\') return directory + name;
    return directory + "\\" + name;
}

}  // namespace

TNtPort::TNtPort(NtPortSeams seams, PortIoKitFiles kit) : seams_(seams), kit_(kit) {
    // A failed Install leaves ports_ null and usable_ false, with failure_ already set.
    if (!Install()) return;
    std::string systemDirectory;
    seams_.system.SystemDirectory(systemDirectory);
    ports_ = seams_.library.Load(Join(systemDirectory, kNtPortLibraryName), failure_);
    if (ports_) usable_ = ports_->Usable();
    // A usable library clears failure_, service error included; otherwise any service error is
    // appended to the load failure.
    if (usable_) {
        failure_.clear();
    } else if (!serviceFailure_.empty()) {
        failure_ += "; " + serviceFailure_;
    }
}

TNtPort::~TNtPort() {
    // The library is released before the service is stopped.
    ports_.reset();
    RemoveWhatThisRunAdded();
}

bool TNtPort::NtFamily() {
    os::VersionRecord version;
    return seams_.system.ReadVersion(version) && version.platformId == os::kPlatformNT;
}

bool TNtPort::Install() {
    const bool nt = NtFamily();
    // The NT family needs both files; other platforms need only the library.
    if (kit_.library.empty() || (nt && kit_.driver.empty())) {
        failure_ = "the port-I/O kit is not packed into the program";
        return false;
    }
    std::string systemDirectory;
    if (!seams_.system.SystemDirectory(systemDirectory) || systemDirectory.empty()) {
        failure_ = "the system directory cannot be read";
        return false;
    }
    // The key is written before the files, and its outcome does not change the result of Install.
    if (nt) RegisterServiceKey(systemDirectory);

    if (!PlaceFile(Join(systemDirectory, kNtPortLibraryName), kit_.library)) {
        failure_ = std::string("\"") + kNtPortLibraryName + "\" cannot be written to the system directory";
        return false;
    }
    // Outside the NT family there is no driver or service to install.
    if (!nt) return true;
    if (!PlaceFile(Join(systemDirectory, std::string("drivers\\") + kNtPortDriverName), kit_.driver)) {
        failure_ = std::string("\"") + kNtPortDriverName + "\" cannot be written to the system's drivers directory";
        return false;
    }
    // Service errors go only to serviceFailure_, so Install still returns true.
    CreateAndStartService();
    return true;
}

// An existing key is left as it is, whatever it holds. The service starts when the program asks
// for it, never at boot: the kit's driver opens the ports to whoever reaches it.
void TNtPort::RegisterServiceKey(const std::string& systemDirectory) {
    os::ServiceConfig existing;
    const bool keyExists = seams_.registry.KeyExists(os::RegistryRoot::LocalMachine, kNtPortServiceKey);
    // Either the key or the service counts as existing before. In that case cleanup deletes
    // nothing and only stops a service this run started.
    existedBefore_ = keyExists || seams_.services.Find(kNtPortServiceName, existing);
    if (keyExists) return;
    auto key = seams_.registry.CreateKey(os::RegistryRoot::LocalMachine, kNtPortServiceKey);
    // A key that cannot be created leaves keyCreated_ false, so nothing is deleted later.
    if (!key) return;
    keyCreated_ = true;
    key->Write("Type", os::RegistryValue::Dword(kKernelDriver));
    key->Write("Start", os::RegistryValue::Dword(kDemandStart));
    key->Write("ErrorControl", os::RegistryValue::Dword(kErrorNormal));
    key->Write("DisplayName", os::RegistryValue::String(kNtPortDisplayName));
    key->Write("ImagePath", os::RegistryValue::ExpandString("\\??\\" + systemDirectory + "\\drivers\\" + kNtPortDriverName));
}

bool TNtPort::PlaceFile(const std::string& path, std::span<const std::uint8_t> content) {
    // A file with the same bytes is left untouched; the write's result is ignored and only the
    // read-back decides.
    if (os::FileHolds(seams_.files, path, content)) return true;
    seams_.files.WriteAll(path, std::vector<std::uint8_t>(content.begin(), content.end()));
    return os::FileHolds(seams_.files, path, content);
}

void TNtPort::CreateAndStartService() {
    std::uint32_t error = 0;
    os::ServiceConfig existing;
    if (!seams_.services.Find(kNtPortServiceName, existing)) {
        os::ServiceConfig config;
        config.name = kNtPortServiceName;
        config.displayName = kNtPortDisplayName;
        // Relative to the system root, while the key's ImagePath is absolute.
        config.binaryPath = std::string("System32\\Drivers\\") + kNtPortDriverName;
        config.serviceType = kKernelDriver;
        config.startType = kDemandStart;
        config.errorControl = kErrorIgnore;
        serviceCreated_ = seams_.services.Install(config, error);
        // kErrorServiceExists is not a failure: the code goes on to start the service.
        if (!serviceCreated_ && error != os::kErrorServiceExists) {
            serviceFailure_ = "the service \"" + std::string(kNtPortServiceName) + "\" cannot be created (error " +
                              std::to_string(error) + ")";
            return;
        }
    }
    os::ServiceState state = os::ServiceState::Stopped;
    // A running service is left alone, so serviceStarted_ stays false and the destructor will not
    // stop it.
    if (seams_.services.Query(kNtPortServiceName, state) && state == os::ServiceState::Running) return;
    serviceStarted_ = seams_.services.Run(kNtPortServiceName, error);
    if (!serviceStarted_ && error != os::kErrorServiceAlreadyRunning) {
        serviceFailure_ =
            "the service \"" + std::string(kNtPortServiceName) + "\" does not start (error " + std::to_string(error) + ")";
    }
}

// Runs after a failure as well: whatever part of the kit's service this object added goes.
void TNtPort::RemoveWhatThisRunAdded() {
    std::uint32_t error = 0;
    // A start by this object is undone even when the service existed before.
    if (serviceStarted_) seams_.services.Stop(kNtPortServiceName, error);
    if (existedBefore_) return;
    // Each of the two is deleted only if this object created it.
    if (serviceCreated_) seams_.services.Remove(kNtPortServiceName, error);
    if (keyCreated_) seams_.registry.DeleteKey(os::RegistryRoot::LocalMachine, kNtPortServiceKey);
}

}  // namespace lowlevel
