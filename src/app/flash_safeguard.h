#pragma once
// What stands between the update command's choice of drives and the first write, when a run asks
// for it: a backup of each drive's whole flash ("/BACKUP" or option 30), and for a restore the
// check that the drive is the one the backup came from, and the user's consent. Nothing is
// read, shown or logged when neither is asked for.
//
// A backup is the flash read twice through the back-end's own read path, the two reads alike,
// saved beside the run log with its description (drives/flash_backup_record.h). A drive that
// cannot be backed up stops the command before any drive is written: no write without its backup.

#include <string>
#include <vector>

#include "app/run_context.h"
#include "atapi/atapi_device.h"
#include "drives/flash_backup_record.h"
#include "drives/update_backend.h"
#include "ui/form.h"

namespace app {

class FlashSafeguard {
public:
    FlashSafeguard(RunContext& context, drives::UpdateBackend& backend, ui::Form& owner)
        : context_(context), backend_(backend), owner_(owner) {}

    // `devices`: the drive objects of the command's drives (null entries on back-ends that write
    // their selected drive). True when the writes may begin. False when a backup failed or a
    // restore's drive does not match (the box says why, the run log has the code, the exit code
    // is the failure code) or the user declined the restore (the run ends).
    bool Approve(const std::vector<atapi::AtapiDevice*>& devices);

private:
    // The drive's whole flash, read on a thread of its own while the window answers.
    bool ReadWholeFlash(atapi::AtapiDevice* device, std::vector<std::uint8_t>& flash, std::string& failure);
    bool CheckRestoreTarget(atapi::AtapiDevice* device, const atapi::DriveInfo& drive);
    bool ConfirmRestore(const atapi::DriveInfo& drive);
    drives::BackupResult MakeBackup(atapi::AtapiDevice* device, const atapi::DriveInfo& drive);
    bool Save(drives::BackupResult& backup, const std::vector<std::uint8_t>& flash);
    std::string FreeName(const atapi::DriveInfo& drive);
    bool Refuse(const std::string& code, const std::string& text);

    RunContext& context_;
    drives::UpdateBackend& backend_;
    ui::Form& owner_;
};

}  // namespace app
