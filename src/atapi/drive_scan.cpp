// Finding the drives: loading ASPI on the 95/98/ME family, the drive-letter and ASPI scans and
// ordering the table by address.
#include "atapi/drive_scan.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/texts.h"

namespace atapi {
namespace {

// Made-up ports start at 2 and rise by one for each drive whose address query fails, so the first
// such drive gets port 2 and the second port 3. They therefore sort after drives on real ports 0
// and 1.
constexpr int kFirstMadeUpPort = 2;    // ports given to drives whose address the system does not tell
// ScanAspi probes every target 0..15 and every lun 0..7 of each host adapter, and stops early once
// all sixteen slots are filled.
constexpr int kAspiTargets = 16;
constexpr int kAspiLuns = 8;
// SortDrives keeps only keys strictly below this limit, so a slot whose key is exactly 65535 is
// dropped as well as every larger one.
constexpr std::uint32_t kKeyLimit = 65535;  // four 4-bit parts; a larger key does not fit

// The sort key of a slot: port, path, target and lun, four bits each.
std::uint32_t AddressKey(const DriveInfo& drive) {
    // Each part is multiplied into its place without masking. Port 1, path 0, target 1, lun 0
    // gives 4096 + 16 = 4112. A port of 16 on its own already gives 65536, and SortDrives drops
    // that slot.
    return static_cast<std::uint32_t>(drive.port) * 4096 + static_cast<std::uint32_t>(drive.pathId) * 256 +
           static_cast<std::uint32_t>(drive.target) * 16 + static_cast<std::uint32_t>(drive.lun);
}

}  // namespace

DriveScan::DriveScan(os::StorageSystem& storage, os::AspiLibrary& aspiLibrary, ErrorBoxCallback showError)
    : storage_(storage), aspiLibrary_(aspiLibrary), showError_(std::move(showError)) {}

DriveScan::~DriveScan() = default;

// strnlen limits the copy to the drive letter and colon, or to fewer characters when the root is
// shorter or empty.
std::string DeviceName(const char* root) { return std::string("\\\\.\\") + std::string(root, strnlen(root, 2)); }

int DriveScan::Scan(bool viaAspi, Table& drives, std::uint32_t& lastOpenError) {
    // Every slot is reset first, so nothing from an earlier scan survives, including slots the
    // chosen scan leaves untouched.
    drives.fill(DriveInfo{});
    if (viaAspi) {
        ScanAspi(drives);
    } else {
        ScanDriveLetters(drives, lastOpenError);
    }
    // Only present slots are marked, so absent ones keep viaAspi false until SortDrives clears
    // them anyway.
    for (auto& drive : drives) {
        if (drive.present) drive.viaAspi = viaAspi;
    }
    return SortDrives(drives);
}

bool DriveScan::LoadAspi() {
    // The loader's boxes have no translations: they always show the English row.
    auto show = [this](common::TextId text, common::TextId caption) {
        // Without a callback, each failure below still returns false, but shows nothing.
        if (showError_) showError_(common::Str(text, common::Language::English), common::Str(caption, common::Language::English));
    };
    os::AspiLoadError error = os::AspiLoadError::None;
    // Load reports through `error` why it failed. A None error with a null manager falls through
    // to the null check below and fails without a box.
    aspi_ = aspiLibrary_.Load(error);
    switch (error) {
        case os::AspiLoadError::None: break;
        case os::AspiLoadError::LibraryMissing:
            show(common::TextId::AspiNotFound, common::TextId::AspiNotFoundCaption);
            return false;
        case os::AspiLoadError::SupportInfoMissing:
            show(common::TextId::AspiNoSupportInfo, common::TextId::AspiNoSupportInfoCaption);
            return false;
        case os::AspiLoadError::SendCommandMissing:
            show(common::TextId::AspiNoSendCommand, common::TextId::AspiNoSendCommandCaption);
            return false;
    }
    if (!aspi_) return false;

    // The ASPI status is the second byte of the support information. Any status other than
    // complete is shown, and the manager is released so Aspi() answers null afterwards.
    const std::uint8_t status = static_cast<std::uint8_t>(aspi_->SupportInfo() >> 8);
    if (status == os::kAspiSupportComplete) return true;
    common::TextId text = common::TextId::AspiInitError;
    switch (status) {
        case os::kAspiSupportOldManager: text = common::TextId::AspiOldManager; break;
        case os::kAspiSupportNoRealMode: text = common::TextId::AspiNoRealMode; break;
        case os::kAspiSupportNoManager: text = common::TextId::AspiNoManager; break;
        // Unlisted statuses keep the generic initialisation error text.
        default: break;
    }
    show(text, common::TextId::AspiSupportInfoCaption);
    aspi_.reset();
    return false;
}

void DriveScan::ScanDriveLetters(Table& drives, std::uint32_t& lastOpenError) {
    int slot = 0;
    int withoutAddress = 0;
    // Each CD-ROM letter takes a slot in the order the roots are listed, even when it cannot be
    // opened. Such a slot keeps its root path but stays absent, and SortDrives discards it.
    for (const std::string& root : storage_.LogicalDriveRoots()) {
        if (storage_.GetDriveType(root) != os::DriveType::CdRom) continue;
        if (slot >= kDriveSlots) break;
        DriveInfo& drive = drives[slot++];
        std::strncpy(drive.rootPath, root.c_str(), sizeof drive.rootPath - 1);

        std::uint32_t error = 0;
        const auto device = storage_.Open(DeviceName(drive.rootPath), error);
        if (!device) {
            // Only the last failing open is reported; each failure overwrites the one before.
            lastOpenError = error;
            continue;
        }
        os::ScsiAddress address;
        std::uint32_t length = 0;
        // A drive whose address query fails still counts as present, under the next made-up port
        // with path, target and lun 0.
        if (!device->GetAddress(address, length)) {
            drive.present = true;
            drive.port = static_cast<std::int16_t>(kFirstMadeUpPort + withoutAddress++);
            drive.pathId = 0;
            drive.target = 0;
            drive.lun = 0;
        } else if (length != 0) {
            drive.present = true;
            drive.port = address.portNumber;
            drive.pathId = address.pathId;
            drive.target = address.targetId;
            drive.lun = address.lun;
        }
    }
}

void DriveScan::ScanAspi(Table& drives) {
    if (!aspi_) return;
    std::uint8_t adapters = 0;
    // The inquiry of adapter 0 gives the adapter count. Each adapter is then inquired again, and
    // any failure ends the whole scan, keeping the drives found so far.
    if (aspi_->HostAdapterInquiry(0, adapters) != os::kAspiStatusComplete) return;
    int slot = 0;
    for (int adapter = 0; adapter < adapters; ++adapter) {
        std::uint8_t ignored = 0;
        if (aspi_->HostAdapterInquiry(static_cast<std::uint8_t>(adapter), ignored) != os::kAspiStatusComplete) return;
        for (int target = 0; target < kAspiTargets; ++target) {
            for (int lun = 0; lun < kAspiLuns; ++lun) {
                if (slot >= kDriveSlots) return;
                std::uint8_t type = 0;
                const std::uint8_t status = aspi_->DeviceType(static_cast<std::uint8_t>(adapter),
                                                              static_cast<std::uint8_t>(target),
                                                              static_cast<std::uint8_t>(lun), type);
                // Only units reporting the CD-ROM device type take a slot. ASPI drives get no root
                // path and path 0.
                if (status != os::kAspiStatusComplete || type != os::kAspiDeviceTypeCdRom) continue;
                DriveInfo& drive = drives[slot++];
                drive.port = static_cast<std::int16_t>(adapter);
                drive.target = static_cast<std::int16_t>(target);
                drive.lun = static_cast<std::int16_t>(lun);
                drive.pathId = 0;
                drive.present = true;
            }
        }
    }
}

// Present slots in ascending address order (equal keys keep their slot order), from slot 0
// without gaps. A key that does not fit in 16 bits drops its slot.
int DriveScan::SortDrives(Table& drives) {
    // A copy of the present slots is sorted, the whole table is cleared, and the copies are
    // written back from slot 0. The returned count is thus also the index of the first empty slot.
    std::vector<DriveInfo> present;
    for (const auto& drive : drives) {
        if (drive.present && AddressKey(drive) < kKeyLimit) present.push_back(drive);
    }
    std::stable_sort(present.begin(), present.end(),
                     [](const DriveInfo& a, const DriveInfo& b) { return AddressKey(a) < AddressKey(b); });
    drives.fill(DriveInfo{});
    std::copy(present.begin(), present.end(), drives.begin());
    return static_cast<int>(present.size());
}

}  // namespace atapi
