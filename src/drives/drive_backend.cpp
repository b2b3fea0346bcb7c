#include "drives/drive_backend.h"

namespace drives {
namespace {

constexpr std::uint32_t kNoEntry = atapi::kDriveSlots;

int AsSlot(std::uint32_t entry) { return static_cast<int>(entry < kNoEntry ? entry : kNoEntry); }

}  // namespace

int DriveBackend::EligibleCount() {
    int count = 0;
    const int drives = DriveCount();
    for (int n = 0; n < drives; ++n) {
        const atapi::DriveInfo* drive = DriveByOrdinal(n);
        if (drive != nullptr && drive->present && drive->updatable) ++count;
    }
    return count;
}

// DriveAt answers null for a slot at or beyond the table, so an entry out of range finds nothing.
atapi::DriveInfo* AtapiBackend::DriveByEntry(std::uint32_t entry) { return device_.DriveAt(AsSlot(entry)); }

atapi::DriveInfo* AtapiBackend::SelectEntry(std::uint32_t entry) {
    device_.SelectDrive(AsSlot(entry));
    return device_.DriveAt(AsSlot(entry));
}

}  // namespace drives
