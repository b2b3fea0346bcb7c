// Finding the drives: loading ASPI on the 95/98/ME family, the drive-letter and ASPI scans,
// ordering the table by address, the identity reads and the no-data test under WOW64.
#include <algorithm>
#include <cstring>
#include <vector>

#include "atapi/atapi_device.h"
#include "common/texts.h"

namespace atapi {
namespace {

constexpr std::uint8_t kModeCapabilitiesPage = 0x2A;
constexpr std::uint16_t kNoDataTestAllocation = 240;
constexpr int kFirstMadeUpPort = 2;    // ports given to drives whose address the system does not tell
constexpr int kAspiTargets = 16;
constexpr int kAspiLuns = 8;
constexpr std::uint32_t kKeyLimit = 65535;  // four 4-bit parts; a larger key does not fit

// The sort key of a slot: port, path, target and lun, four bits each.
std::uint32_t AddressKey(const DriveInfo& drive) {
    return static_cast<std::uint32_t>(drive.port) * 4096 + static_cast<std::uint32_t>(drive.pathId) * 256 +
           static_cast<std::uint32_t>(drive.target) * 16 + static_cast<std::uint32_t>(drive.lun);
}

bool LockBit(const std::uint8_t* reply) { return (reply[14] & 0x02) != 0; }

}  // namespace

bool AtapiDevice::LoadAspi() {
    // The loader's boxes have no translations: they always show the English row.
    auto show = [this](common::TextId text, common::TextId caption) {
        if (showError_) showError_(common::Str(text, common::Language::English), common::Str(caption, common::Language::English));
    };
    os::AspiLoadError error = os::AspiLoadError::None;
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

    const std::uint8_t status = static_cast<std::uint8_t>(aspi_->SupportInfo() >> 8);
    if (status == os::kAspiSupportComplete) return true;
    common::TextId text = common::TextId::AspiInitError;
    switch (status) {
        case os::kAspiSupportOldManager: text = common::TextId::AspiOldManager; break;
        case os::kAspiSupportNoRealMode: text = common::TextId::AspiNoRealMode; break;
        case os::kAspiSupportNoManager: text = common::TextId::AspiNoManager; break;
        default: break;
    }
    show(text, common::TextId::AspiSupportInfoCaption);
    aspi_.reset();
    return false;
}

void AtapiDevice::EnumerateDrives() {
    CloseDrive();
    drives_.fill(DriveInfo{});
    driveCount_ = 0;

    if (aspiInUse_) {
        ScanAspi();
    } else {
        ScanDriveLetters();
    }
    for (auto& drive : drives_) {
        if (!drive.present) continue;
        ++driveCount_;
        drive.viaAspi = aspiInUse_;
    }
    SortDrives();

    for (int slot = 0; slot < driveCount_; ++slot) {
        SelectDrive(slot);
        for (int attempt = 0; attempt < kIdentityTries; ++attempt) {
            if (!ReadIdentity()) continue;
            CopyIdentityTo(drives_[slot]);
            break;
        }
        if (slot == 0) noDataWorkaround_ = NoDataCommandsLost();
        CloseDrive();
    }
}

void AtapiDevice::ScanDriveLetters() {
    int slot = 0;
    int withoutAddress = 0;
    for (const std::string& root : storage_.LogicalDriveRoots()) {
        if (storage_.GetDriveType(root) != os::DriveType::CdRom) continue;
        if (slot >= kDriveSlots) break;
        DriveInfo& drive = drives_[slot++];
        std::strncpy(drive.rootPath, root.c_str(), sizeof drive.rootPath - 1);

        std::uint32_t error = 0;
        const auto device = storage_.Open(DeviceName(drive.rootPath), error);
        if (!device) {
            lastOpenError_ = error;
            continue;
        }
        os::ScsiAddress address;
        std::uint32_t length = 0;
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

void AtapiDevice::ScanAspi() {
    if (!aspi_) return;
    std::uint8_t adapters = 0;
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
                if (status != os::kAspiStatusComplete || type != os::kAspiDeviceTypeCdRom) continue;
                DriveInfo& drive = drives_[slot++];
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
void AtapiDevice::SortDrives() {
    std::vector<DriveInfo> present;
    for (const auto& drive : drives_) {
        if (drive.present && AddressKey(drive) < kKeyLimit) present.push_back(drive);
    }
    std::stable_sort(present.begin(), present.end(),
                     [](const DriveInfo& a, const DriveInfo& b) { return AddressKey(a) < AddressKey(b); });
    drives_.fill(DriveInfo{});
    std::copy(present.begin(), present.end(), drives_.begin());
    driveCount_ = static_cast<std::uint16_t>(present.size());
}

// Under WOW64 some systems drop commands without a data phase on their way to the drive. The
// test toggles the medium lock with PREVENT ALLOW MEDIUM REMOVAL (a no-data command) and watches
// the lock bit of the capabilities page: when neither toggle takes effect, no-data commands are
// lost and get a 16-byte data-in phase from now on. A toggle that took effect is undone.
bool AtapiDevice::NoDataCommandsLost() {
    if (!wow64_) return false;
    noDataWorkaround_ = false;

    if (!ModeSense10(true, 0, kModeCapabilitiesPage, kNoDataTestAllocation)) return false;
    const bool locked = LockBit(ReplyBuffer());

    if (!PreventAllowMediumRemoval(false, !locked)) return false;
    if (!ModeSense10(true, 0, kModeCapabilitiesPage, kNoDataTestAllocation)) return false;
    if (LockBit(ReplyBuffer()) != locked) {
        PreventAllowMediumRemoval(false, locked);
        return false;
    }

    if (!PreventAllowMediumRemoval(true, !locked)) return false;
    if (!ModeSense10(true, 0, kModeCapabilitiesPage, kNoDataTestAllocation)) return false;
    if (LockBit(ReplyBuffer()) != locked) {
        PreventAllowMediumRemoval(true, locked);
        return false;
    }
    return true;
}

}  // namespace atapi
