#pragma once
// The main window's device manager: a TDevMgr made at start-up, and the device restart after an
// update (the drive's parent node removed, a pause, the whole tree re-enumerated) so that the
// system finds the drive again with its new firmware.

#include <memory>

#include "common/environment.h"
#include "lowlevel/dev_mgr.h"

namespace lowlevel {

class DeviceManagerService final : public common::DeviceManagerService {
public:
    DeviceManagerService(DevMgrEnvironment environment, os::Clock& clock)
        : environment_(std::move(environment)), clock_(clock) {}

    // Creates the TDevMgr and builds its records; a failed build is left to its traces.
    void Initialize(const std::function<void(const std::string&)>& logLine) override;
    // Removes the parent node of the record at `driveIndex`, waits 5 seconds, rescans the tree.
    // A run without records (or an index past them) still rescans. Results are ignored.
    void RestartDrive(int driveIndex) override;

    TDevMgr* Manager() { return manager_.get(); }

private:
    DevMgrEnvironment environment_;
    os::Clock& clock_;
    std::unique_ptr<TDevMgr> manager_;
};

}  // namespace lowlevel
