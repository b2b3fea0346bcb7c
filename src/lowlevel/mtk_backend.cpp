#include "lowlevel/mtk_backend.h"

namespace lowlevel {

atapi::DriveInfo* MtkBackend::DriveByEntry(std::uint32_t entry) {
    if (entry >= static_cast<std::uint32_t>(kIdePositions)) return nullptr;
    return driver_.DriveAt(static_cast<int>(entry));
}

atapi::DriveInfo* MtkBackend::SelectEntry(std::uint32_t entry) {
    if (entry >= static_cast<std::uint32_t>(kIdePositions)) return nullptr;
    driver_.SelectPosition(static_cast<int>(entry));
    return driver_.DriveAt(static_cast<int>(entry));
}

int MtkBackend::EligibleCount() {
    int count = 0;
    for (int position = 0; position < kIdePositions; ++position) {
        const atapi::DriveInfo* drive = driver_.DriveAt(position);
        if (drive->present && drive->updatable) ++count;
    }
    return count != 0 ? count : DriveBackend::EligibleCount();
}

}  // namespace lowlevel
