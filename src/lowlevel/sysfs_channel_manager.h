#pragma once
// The port back-end's device manager on Linux, over sysfs and the kernel's port list:
// - the CD-ROM devices (SCSI devices of type 5, the sr* block devices) leave the system by a
//   write of "1" to their "delete" attribute, so that no driver of the system sends them commands
//   while the program talks to their channel;
// - the controllers' command blocks are the 8-port ranges that the ATA/IDE drivers hold in the
//   port list ("01f0-01f7 : ata_piix"); they count as hard-disk controllers, one per block, and
//   there are no SCSI adapters to probe;
// - at the end every SCSI host is scanned again ("- - -" to its "scan" attribute), which brings
//   the removed devices back.
// The roots of sysfs and procfs are parameters, so that tests lay out machines of their own. Every
// step and every failure is handed to the log callback as a run-log line ("DM:..."); nothing
// throws.

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "os/channel_device_manager.h"

namespace lowlevel {

struct SysfsRoots {
    std::string sysfs = "/sys";
    std::string procfs = "/proc";
};

// The command blocks of the ATA/IDE drivers in a port list of the "/proc/ioports" form, in
// their order, each once. Lines that do not read as "begin-end : owner" are passed over.
std::vector<os::IoRange> AtaCommandBlocks(std::string_view portList);

class SysfsChannelManager final : public os::ChannelDeviceManager {
public:
    using LogLine = std::function<void(const std::string&)>;

    SysfsChannelManager(SysfsRoots roots, LogLine log) : roots_(std::move(roots)), log_(std::move(log)) {}

    bool RemoveCdRomDevices() override;
    int ListControllers(os::ControllerKind kind, std::vector<os::ControllerPorts>& controllers) override;
    bool ReenumerateControllers() override;

private:
    void Log(const std::string& line) const;

    SysfsRoots roots_;
    LogLine log_;
    // The hosts that the removed CD-ROM devices were on: scanned at the end even when the host
    // list cannot be read then.
    std::set<int> removedHosts_;
};

}  // namespace lowlevel
