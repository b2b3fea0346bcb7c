#pragma once
// The port-I/O kit on the simulated machine: its library loads from the full path it is given when
// a file is there (a bare name finds nothing), and its transfers reach the machine's port bus. On the NT family they work only
// while the kit's driver runs (the service "zntport" with its file in the drivers directory);
// otherwise the test access fails and the library's state query says so. A library can be made
// to lack an entry point, as another build of the kit would.

#include <memory>
#include <string>

#include "os/port_io_library.h"
#include "os/system_info.h"
#include "sim/memory_files.h"
#include "sim/memory_services.h"
#include "sim/port_bus.h"

namespace sim {

class SimPortIoLibrary final : public os::PortIoLibrary {
public:
    SimPortIoLibrary(MemoryFiles& files, os::SystemInfo& system, MemoryServices& services, PortBus& bus)
        : files_(files), system_(system), services_(services), bus_(bus) {}

    std::unique_ptr<os::PortIo> Load(const std::string& path, std::string& failure) override;

    // The entry point the library lacks ("" for none).
    void SetMissingEntryPoint(std::string name) { missing_ = std::move(name); }
    int Loads() const { return loads_; }
    // The path of the last load ("" before the first).
    const std::string& LoadedPath() const { return loadedPath_; }

private:
    bool DriverRuns(const std::string& systemDirectory);

    MemoryFiles& files_;
    os::SystemInfo& system_;
    MemoryServices& services_;
    PortBus& bus_;
    std::string missing_;
    int loads_ = 0;
    std::string loadedPath_;
};

}  // namespace sim
