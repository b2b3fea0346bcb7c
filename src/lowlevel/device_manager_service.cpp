/*
 * Creates the TDevMgr after storing the log callback in its environment, and restarts a drive by
 * removing its record's parent node, pausing on the clock, then rescanning.
 */
#include "lowlevel/device_manager_service.h"

#include "atapi/hi_timer.h"

namespace lowlevel {

void DeviceManagerService::Initialize(const std::function<void(const std::string&)>& logLine) {
    environment_.log = logLine;
    manager_ = std::make_unique<TDevMgr>(environment_);
    manager_->Initialize();
}

void DeviceManagerService::RestartDrive(int driveIndex) {
    // Before Initialize there is no manager, so a restart does nothing at all.
    if (manager_ == nullptr) return;
    if (driveIndex >= 0 && driveIndex < manager_->RecordCount()) {
        const DevNodeInfo* parent = manager_->Records()[static_cast<std::size_t>(driveIndex)].parentChain.get();
        if (parent != nullptr) manager_->RemoveDevice(parent->instanceId);
    }
    atapi::HiTimer timer(clock_);
    timer.WaitSeconds(5);
    manager_->RescanPC();
}

}  // namespace lowlevel
