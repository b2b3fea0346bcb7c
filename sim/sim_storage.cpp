/*
 * Answers the simulated machine's storage queries from a list of drive ports and a settings block,
 * both held by reference, so both must outlive the SimStorage and every device it opens. Listing
 * and typing of drive roots combine the fixed-disk letters with each port's letter while the bus
 * is on. Open resolves a device name, either as "\\.\X:" or through an interface-path alias, to a
 * port and hands out a SimDevice bound to that port. The SimDevice forwards pass-through commands
 * to the port's drive and answers the address and property queries from the port. Letters are
 * compared case-insensitively throughout.
 */
#include "sim/sim_storage.h"

#include <algorithm>
#include <cctype>

namespace sim {
namespace {

// The cast to unsigned char keeps std::toupper away from negative char values, which it does not
// accept.
char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// STORAGE_DEVICE_DESCRIPTOR as far as a 40-byte block holds it.
constexpr std::size_t kBusTypeOffset = 28;

class SimDevice final : public os::ScsiDevice {
public:
    SimDevice(DrivePort& port, const StorageSettings& settings) : port_(port), settings_(settings) {}

    os::PassThroughResult PassThrough(const os::PassThroughRequest& request) override {
        // With noDataLost set and the drive on the bus, a command without data returns a result
        // marked as succeeded without ever reaching the drive.
        const bool noData = request.direction == os::DataDirection::NoData || request.length == 0;
        if (settings_.noDataLost && noData && port_.drive->OnBus()) {
            os::PassThroughResult lost;
            lost.callSucceeded = true;
            return lost;
        }
        return port_.drive->Execute(request);
    }

    // NoAddress reports success with length 0 and leaves `address` untouched; a value outside the
    // enumeration falls through to failure.
    bool GetAddress(os::ScsiAddress& address, std::uint32_t& length) override {
        switch (port_.query) {
            case AddressQuery::Answers:
                address = port_.address;
                length = 8;
                return true;
            case AddressQuery::NoAddress:
                length = 0;
                return true;
            case AddressQuery::Fails: return false;
        }
        return false;
    }

    bool QueryProperty(std::span<std::uint8_t, 40> block) override {
        // Only a query whose first eight bytes are all zero is answered, and only while the drive
        // is on the bus; any other query fails.
        const bool deviceDescriptorQuery = std::all_of(block.begin(), block.begin() + 8, [](std::uint8_t b) { return b == 0; });
        if (!deviceDescriptorQuery || !port_.drive->OnBus()) return false;
        // The block is zeroed first, so every field not set below reads as 0.
        std::fill(block.begin(), block.end(), 0);
        block[0] = 40;  // Version: the structure's size
        block[4] = 40;  // Size, as far as it was returned
        block[8] = 0x05;  // CD-ROM device
        block[10] = 1;    // removable media
        block[kBusTypeOffset] = static_cast<std::uint8_t>(port_.drive->Config().bus);
        return true;
    }

private:
    DrivePort& port_;
    const StorageSettings& settings_;
};

}  // namespace

// Linear search; with duplicate letters the first port wins, and an unknown letter gives nullptr.
DrivePort* SimStorage::Port(char letter) const {
    for (const auto& port : ports_) {
        if (Upper(port->letter) == Upper(letter)) return port.get();
    }
    return nullptr;
}

bool SimStorage::IsFixedDisk(char letter) const {
    return std::any_of(settings_.fixedDisks.begin(), settings_.fixedDisks.end(), [&](char d) { return Upper(d) == Upper(letter); });
}

// Fixed disks always appear; port letters only while the bus is on. Letters are upper-cased and
// sorted but not de-duplicated, so fixedDisks {'C'} with a port 'e' gives "C:\" then "E:\".
std::vector<std::string> SimStorage::LogicalDriveRoots() {
    std::vector<char> letters(settings_.fixedDisks.begin(), settings_.fixedDisks.end());
    if (settings_.bus) {
        for (const auto& port : ports_) letters.push_back(port->letter);
    }
    for (char& c : letters) c = Upper(c);
    std::sort(letters.begin(), letters.end());
    std::vector<std::string> roots;
    for (char c : letters) roots.push_back(std::string(1, c) + ":\\");
    return roots;
}

os::DriveType SimStorage::GetDriveType(const std::string& root) {
    if (root.size() < 2 || root[1] != ':') return os::DriveType::NoRootDir;
    // Fixed disks are checked first, so a letter that is both a fixed disk and a port reads as
    // Fixed.
    if (IsFixedDisk(root[0])) return os::DriveType::Fixed;
    if (settings_.bus && Port(root[0])) return os::DriveType::CdRom;
    return os::DriveType::NoRootDir;
}

std::unique_ptr<os::ScsiDevice> SimStorage::Open(const std::string& deviceName, std::uint32_t& lastError) {
    const std::string prefix = "\\\\.\\";
    DrivePort* port = nullptr;
    // A name such as "\\.\E:" is exactly the four-character prefix, one letter and a colon.
    if (deviceName.size() == prefix.size() + 2 && deviceName.compare(0, prefix.size(), prefix) == 0 && deviceName.back() == ':')
        port = Port(deviceName[prefix.size()]);
    // An alias is looked up by exact string and, when found, replaces any port the letter form
    // picked.
    if (const auto alias = settings_.interfacePaths.find(deviceName); alias != settings_.interfacePaths.end())
        port = Port(alias->second);
    if (!port || !settings_.bus || !port->drive->OnBus()) {
        lastError = os::kErrorFileNotFound;
        return nullptr;
    }
    // The drive's configured open error is reported only after the port has been found on a live
    // bus.
    if (port->drive->Config().faults.openError != 0) {
        lastError = port->drive->Config().faults.openError;
        return nullptr;
    }
    return std::make_unique<SimDevice>(*port, settings_);
}

}  // namespace sim
