/*
 * Loads the simulated port-I/O kit's library. Load checks the library file, the system directory
 * and the entry point, then hands out ports on the machine's bus. Whether those ports work is
 * fixed at load, by whether the kit's driver runs.
 */
#include "sim/port_io_kit.h"

namespace sim {

namespace {

// The kit's transfers as the program sees them after the test access.
class KitPorts final : public os::PortIo {
public:
    KitPorts(PortBus& bus, bool working) : bus_(bus), working_(working) {}
    // A kit whose test access failed reads 0, drops writes and reports itself unusable however the
    // bus is set later; a working kit still follows the bus's own usability.
    bool Usable() const override { return working_ && bus_.Usable(); }
    std::uint8_t ReadByte(std::uint16_t port) override { return working_ ? bus_.ReadByte(port) : 0; }
    void WriteByte(std::uint16_t port, std::uint8_t value) override {
        if (working_) bus_.WriteByte(port, value);
    }
    std::uint16_t ReadWord(std::uint16_t port) override { return working_ ? bus_.ReadWord(port) : 0; }
    void WriteWord(std::uint16_t port, std::uint16_t value) override {
        if (working_) bus_.WriteWord(port, value);
    }

private:
    PortBus& bus_;
    bool working_;
};

std::string InDirectory(const std::string& directory, const std::string& name) {
    return !directory.empty() && directory.back() == '\\' ? directory + name : directory + "\\" + name;
}

}  // namespace

bool SimPortIoLibrary::DriverRuns(const std::string& systemDirectory) {
    os::VersionRecord version;
    // When the version can't be read, or the platform is not in the NT family, no driver is needed
    // and the ports work.
    if (!system_.ReadVersion(version) || version.platformId != os::kPlatformNT) return true;
    os::ServiceState state = os::ServiceState::Stopped;
    return services_.Query("zntport", state) && state == os::ServiceState::Running &&
           files_.Exists(InDirectory(systemDirectory, "drivers\\zntport.sys"));
}

std::unique_ptr<os::PortIo> SimPortIoLibrary::Load(const std::string& path, std::string& failure) {
    // The count and path are kept on every attempt, failed loads included.
    ++loads_;
    loadedPath_ = path;
    // The machine's files are all named by full paths: a bare name finds none.
    std::string directory;
    if (!files_.Exists(path) || !system_.SystemDirectory(directory)) {
        failure = "\"" + path + "\" does not load";
        return nullptr;
    }
    if (!missing_.empty()) {
        failure = "\"ntport.dll\" has no entry point \"" + missing_ + "\"";
        return nullptr;
    }
    // A driver that does not run still yields a port object, together with the failure text, so
    // the caller gets both.
    const bool working = DriverRuns(directory);
    if (!working) failure = "the port-I/O kit's test access failed: its driver does not run";
    return std::make_unique<KitPorts>(bus_, working);
}

}  // namespace sim
