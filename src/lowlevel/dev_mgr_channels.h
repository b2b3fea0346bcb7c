#pragma once
// The port back-end's device manager on the Windows family: a TDevMgr of its own over the
// device-installation interfaces. The CD-ROM device interfaces' devices leave the tree, the
// hard-disk controllers and SCSI adapters are listed by their driver keys with the I/O ranges of
// their allocated configurations, and both classes are re-enumerated at the end. The TDevMgr's
// traces ("DEBUG.TXT") keep what happened.

#include <memory>

#include "lowlevel/dev_mgr.h"
#include "os/channel_device_manager.h"

namespace lowlevel {

class DevMgrChannels final : public os::ChannelDeviceManager {
public:
    explicit DevMgrChannels(DevMgrEnvironment environment) : manager_(std::move(environment)) {}

    bool RemoveCdRomDevices() override { return manager_.RemoveCdRomDevices(); }
    int ListControllers(os::ControllerKind kind, std::vector<os::ControllerPorts>& controllers) override;
    bool ReenumerateControllers() override { return manager_.ReenumerateControllers(); }

    TDevMgr& Manager() { return manager_; }

private:
    TDevMgr manager_;
};

}  // namespace lowlevel
