#pragma once
// Small rules the update command applies to a drive of the list, on every back-end.

#include <cstdint>
#include <string>

#include "atapi/drive_info.h"
#include "common/flash_options.h"
#include "common/packaging_scheme.h"

namespace app {

// The drive has a newer or the same firmware and the configuration asks to warn about it.
inline bool AsksConfirmation(const atapi::DriveInfo& drive, const common::FlashOptions& options) {
    return (drive.downgradeWarning == 1 && options.WarnIfNewer) || (drive.sameRevision && options.WarnIfSame);
}

inline bool PresentAndUpdatable(const atapi::DriveInfo& drive) { return drive.present && drive.updatable; }

}  // namespace app
