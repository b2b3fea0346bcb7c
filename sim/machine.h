#pragma once
// The simulated machine: its clock, its drive letters with their simulated drives, the storage
// stack that reaches them, its files, and the simulated Windows (version facts, WOW64, power,
// administrator rights, registry, libraries, services). Scenario files describe one (scenario.h); the
// machine writes the final state of its drives to a report (state_report.h).

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/device_tree.h"
#include "sim/fake_clock.h"
#include "sim/kernel_driver.h"
#include "sim/memory_files.h"
#include "sim/memory_services.h"
#include "sim/mtk_drive.h"
#include "sim/port_bus.h"
#include "sim/port_io_kit.h"
#include "sim/sim_storage.h"
#include "sim/system/sim_system.h"
#include "sim/system/system_state.h"
#include "sim/update_guard_record.h"

namespace sim {

class Machine {
public:
    Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    FakeClock& clock() { return clock_; }
    // The machine's local date and time as the run log writes it ("12/12/26 09:00:00"): a fixed
    // start plus the clock's modelled time, so a run logs the same times every time.
    std::string LocalDateTimeText() const;
    // The same moment as "YYYYMMDD-HHMMSS".
    std::string LocalFileStamp() const;

    // Adds a CD-ROM drive letter with its drive. False when the letter is taken.
    bool AddDrive(char letter, DriveConfig config, AddressQuery query = AddressQuery::Answers,
                  os::ScsiAddress address = {});
    // The drive behind a letter, or null.
    MtkDrive* Drive(char letter) const;
    const std::vector<std::unique_ptr<DrivePort>>& Ports() const { return ports_; }
    StorageSettings& storageSettings() { return storageSettings_; }

    // The os:: interfaces of this machine.
    os::StorageSystem& Storage() { return storage_; }
    MemoryFiles& Files() { return files_; }
    os::SystemInfo& System() { return systemInfo_; }
    os::Registry& Registry() { return registry_; }
    os::LibraryLoader& Libraries() { return libraries_; }
    MemoryServices& Services() { return services_; }
    // The vendor's kernel driver on the IDE channels (opened by device name) and the device tree
    // of the device-installation interfaces.
    KernelDriver& kernelDriver() { return kernelDriver_; }
    // The I/O port bus with its IDE channels, and the port-I/O kit's library that reaches it.
    PortBus& portBus() { return portBus_; }
    SimPortIoLibrary& portIoLibrary() { return portIoLibrary_; }
    DeviceTree& deviceTree() { return deviceTree_; }
    // The power request and shutdown block the program holds during an update.
    UpdateGuardRecord& UpdateGuard() { return updateGuard_; }

    // The plain state behind them, for scenarios and tests.
    SystemState& systemState() { return systemState_; }
    RegistryState& registryState() { return registryState_; }
    LibraryState& libraryState() { return libraryState_; }

    // The program's full exit code, written into the report when set.
    void SetExitCode(std::uint32_t code) { exitCode_ = code; }
    std::optional<std::uint32_t> exitCode() const { return exitCode_; }

    // The final state of every drive (and the exit code) as an INI text, and written to a file
    // of the real file system. False when the file cannot be written.
    std::string Report() const;
    bool WriteReport(const std::string& path) const;

private:
    FakeClock clock_;
    std::vector<std::unique_ptr<DrivePort>> ports_;
    StorageSettings storageSettings_;
    SimStorage storage_{ports_, storageSettings_};
    MemoryFiles files_;
    SystemState systemState_;
    RegistryState registryState_;
    LibraryState libraryState_;
    SimSystemInfo systemInfo_{systemState_};
    SimRegistry registry_{registryState_};
    SimLibraries libraries_{libraryState_};
    MemoryServices services_;
    KernelDriver kernelDriver_{services_, clock_};
    PortBus portBus_{clock_};
    SimPortIoLibrary portIoLibrary_{files_, systemInfo_, services_, portBus_};
    DeviceTree deviceTree_{libraryState_};
    std::optional<std::uint32_t> exitCode_;
    UpdateGuardRecord updateGuard_{[this] { return FlashesSoFar(); }};

    std::uint64_t FlashesSoFar() const;
    std::string SystemRequestLines() const;
};

}  // namespace sim
