#pragma once
// The drives whose update in this run ended verified: the post-write check read their flash back
// as the image, or they named the new revision of an image this program wrote. Their flash is
// known, so the repair check does not read it again when the list is built after the update.

#include <cstdint>
#include <tuple>
#include <vector>

#include "atapi/drive_info.h"

namespace drives {

class VerifiedDrives {
public:
    void Add(const atapi::DriveInfo& drive) { places_.push_back(PlaceOf(drive)); }
    bool Contains(const atapi::DriveInfo& drive) const {
        const Place place = PlaceOf(drive);
        for (const Place& known : places_)
            if (known == place) return true;
        return false;
    }
    bool Empty() const { return places_.empty(); }

private:
    // Where the drive sits: its address on the machine, the same in every drive table of the run.
    using Place = std::tuple<std::int16_t, std::int16_t, std::int16_t, std::int16_t, bool>;
    static Place PlaceOf(const atapi::DriveInfo& drive) {
        return {drive.port, drive.pathId, drive.target, drive.lun, drive.viaAspi};
    }
    std::vector<Place> places_;
};

}  // namespace drives
