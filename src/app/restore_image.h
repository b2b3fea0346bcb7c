#pragma once
// A restore ("/RESTORE <file>"): the firmware backup this program made of a drive becomes the
// run's only image, written with the same transfer and checks as an update, whatever the
// revision rules say. Loaded at start-up, after the command line, once the run log is open.

#include "app/run_context.h"
#include "common/config_block.h"
#include "ui/form.h"

namespace app {

// The exit code of a refused backup or restore: the edition's own failure code, else "not done".
std::int32_t BackupFailureCode(const common::Edition& edition);

// Loads the backup named by "/RESTORE" when there is one: its description ("<name>.txt") must
// read as this program's, the file must have the size and SHA-256 it gives and fit the image
// area. It then becomes image slot 1, as an external image does (its revision scanned, the
// revision rules turned into placeholders), the boot area is written too, and the drive it came
// from is noted for the check before the write. True when the run goes on (also without a
// restore); false when the restore was refused: the box says why, the run log has "RS:E=1", the
// exit code is the failure code and the run ends.
bool LoadRestoreImage(RunContext& context, common::ConfigBlock& block, ui::Form& owner);

}  // namespace app
