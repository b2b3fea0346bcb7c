/*
 * Defaults shared by the back-ends: the eligible count, a flash read that always refuses, and the
 * worker record for back-ends that write their selected drive.
 */
#include "drives/update_backend.h"

namespace drives {

int UpdateBackend::EligibleCount() {
    int count = 0;
    const int drives = DriveCount();
    for (int n = 0; n < drives; ++n) {
        const atapi::DriveInfo* drive = DriveByOrdinal(n);
        // Null records, absent drives and drives that are not updatable are all left out of the
        // count.
        if (drive != nullptr && drive->present && drive->updatable) ++count;
    }
    return count;
}

bool UpdateBackend::ReadWholeFlash(atapi::AtapiDevice*, std::vector<std::uint8_t>& flash, std::string& failure) {
    flash.clear();
    failure = "this drive access has no way to read the flash";
    return false;
}

atapi::_STRUCT_THREAD_PARAMETER SelectedDriveRecord(const atapi::_STRUCT_THREAD_PARAMETER& settings,
                                                    atapi::UpdateProgress& progress) {
    // The record starts value-initialised, so every field not copied below, the device pointer
    // among them, stays zero or null.
    atapi::_STRUCT_THREAD_PARAMETER record{};
    record.revisionSum = settings.revisionSum;
    record.imageLength = settings.imageLength;
    record.image = settings.image;
    record.slotBlock = settings.slotBlock;
    record.mtkParameter.progress = &progress;
    record.newRevision = settings.newRevision;
    record.logCommands = settings.logCommands;
    record.logFile = settings.logFile;
    record.externalImage = settings.externalImage;
    return record;
}

}  // namespace drives
