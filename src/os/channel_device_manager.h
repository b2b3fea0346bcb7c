#pragma once
// What the port back-end needs of the system's device management while it reaches the IDE
// channels itself: the system's hands off the CD-ROM devices before the first probe, the command
// blocks of the controllers to probe beside the two legacy channels, and the controllers' devices
// found again at the end so that the system sees the drives (with their new firmware).
//
// On Windows the device manager over the device-installation interfaces stands behind it
// (lowlevel/dev_mgr_channels.h), on Linux sysfs and the kernel's port list
// (lowlevel/sysfs_channel_manager.h). None of the operations throws or shows a message; each
// reports by its result and leaves its trace where its implementation keeps one.

#include <cstdint>
#include <vector>

namespace os {

struct IoRange {
    std::uint64_t base = 0;
    std::uint64_t end = 0;
};

// The two kinds of controller whose channels the back-end probes.
enum class ControllerKind { HardDiskController, ScsiAdapter };

// One listed controller: the I/O command ranges of its allocated configuration, in their order;
// empty when they could not be read (the controller is then skipped, not the whole detection).
struct ControllerPorts {
    std::vector<IoRange> commandRanges;
};

class ChannelDeviceManager {
public:
    virtual ~ChannelDeviceManager() = default;

    // Takes every CD-ROM device out of the system's device tree. True when every one listed went
    // (also when there was none); false when one stayed or the devices could not be listed.
    virtual bool RemoveCdRomDevices() = 0;

    // The present controllers of `kind` in the system's order, each with its command ranges in
    // `controllers`. Returns how many were listed (0 on failure).
    virtual int ListControllers(ControllerKind kind, std::vector<ControllerPorts>& controllers) = 0;

    // Has the system enumerate the devices on the controllers again; the removed CD-ROM devices
    // come back. True when every request was taken.
    virtual bool ReenumerateControllers() = 0;
};

}  // namespace os
