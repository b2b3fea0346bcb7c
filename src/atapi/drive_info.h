#pragma once
// One detected drive: its identity as INQUIRY reports it, where it sits on the machine, and the
// verdicts the matching rules write. The drive table of every back-end holds sixteen of them.

#include <cstdint>

namespace atapi {

inline constexpr int kDriveSlots = 16;

struct DriveInfo {
    char identity[33] = {};          // vendor (8) immediately followed by product (16)
    char vendor[9] = {};             // INQUIRY bytes 8..15
    char product[17] = {};           // INQUIRY bytes 16..31
    char revision[5] = {};           // INQUIRY bytes 32..35
    char extendedRevision[8] = {};   // the 7-character vendor revision, when asked for
    char vendorSpecific[17] = {};    // INQUIRY bytes 36..51
    char rootPath[4] = {};           // "E:\"; empty for drives found through ASPI
    std::int16_t port = 0;           // pass-through port (or a made-up one); ASPI host adapter
    std::int16_t target = 0;
    std::int16_t lun = 0;
    std::int16_t pathId = 0;         // 0 for ASPI
    bool present = false;
    bool updatable = false;          // matching rules: the drive may receive this firmware
    bool viaAspi = false;            // selecting it switches the transport to ASPI
    bool driveNewer = false;         // matching rules' verdicts
    bool sameRevision = false;
    std::uint16_t slotIndex = 0;     // matching image slot
    std::int16_t downgradeWarning = 0;
    bool repair = false;             // on the new revision, but its flash is not the slot's image
};

}  // namespace atapi
