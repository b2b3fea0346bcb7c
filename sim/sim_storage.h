#pragma once
// The storage stack of the simulated machine: the logical drives the system lists, opening a
// CD-ROM drive by its device name ("\\.\E:"), and the pass-through of each opened drive to its
// simulated drive, with the address query and the storage-property query answered from the
// drive's place in the machine.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "os/scsi_transport.h"
#include "sim/mtk_drive.h"

namespace sim {

// How a drive letter answers IOCTL_SCSI_GET_ADDRESS.
enum class AddressQuery : std::uint8_t {
    Answers,    // with its address
    NoAddress,  // succeeds with a Length of 0
    Fails,      // the call fails
};

struct DrivePort {
    char letter = 'E';
    AddressQuery query = AddressQuery::Answers;
    os::ScsiAddress address;
    std::unique_ptr<MtkDrive> drive;
};

struct StorageSettings {
    bool bus = true;          // false: the storage stack lists no CD-ROM drive at all
    bool noDataLost = false;  // the path loses no-data commands (reported done, never delivered)
    std::vector<char> fixedDisks = {'C'};
    // Device interface paths ("\\?\ide#cdrom...") that open the drive of a letter, as the
    // device tree lists them.
    std::map<std::string, char> interfacePaths;
};

class SimStorage final : public os::StorageSystem {
public:
    SimStorage(const std::vector<std::unique_ptr<DrivePort>>& ports, const StorageSettings& settings)
        : ports_(ports), settings_(settings) {}

    std::vector<std::string> LogicalDriveRoots() override;
    os::DriveType GetDriveType(const std::string& root) override;
    std::unique_ptr<os::ScsiDevice> Open(const std::string& deviceName, std::uint32_t& lastError) override;

private:
    DrivePort* Port(char letter) const;
    bool IsFixedDisk(char letter) const;

    const std::vector<std::unique_ptr<DrivePort>>& ports_;
    const StorageSettings& settings_;
};

}  // namespace sim
