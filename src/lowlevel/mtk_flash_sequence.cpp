// The kernel-driver path's flash sequence: the preparation of the drive and its controller
// around the programming, the programming itself with a read-back of every byte, the chip dump,
// and the way back.

#include <algorithm>
#include <cstring>

#include "lowlevel/mtk_driver.h"
#include "lowlevel/parallel_flash_table.h"

namespace lowlevel {

namespace {

// The device-interface class passed to GetClassDevs to list the optical drives that are stopped
// here and started again afterwards.
constexpr const char* kCdRomInterfaceClass = "{53F56308-B6BF-11D0-94F2-00A0C91EFB8B}";
// At most this many devices are enumerated; any further ones keep running.
constexpr std::size_t kMaxCdRomDevices = 8;
// The image is addressed in pages of this size: byte 40000 sits at page 1, offset 7232.
constexpr std::uint32_t kImagePage = 32768;
// The number of ProgramPage runs each 128-byte page gets before WriteProcedure gives up with the
// last failure.
constexpr int kPageAttempts = 6;

}  // namespace

void MtkDriver::Status(common::TextId text) {
    // Status text is taken in English whatever the interface language; nothing is reported without
    // a progress sink.
    if (progress_ != nullptr) progress_->Status(common::Str(text, common::Language::English));
}

void MtkDriver::SetFlashParameter(const atapi::_MTKFLASH_PARAMETER& parameter) {
    // RunFlashSequence runs DumpProcedure for mode 1 and WriteProcedure otherwise.
    mode_ = parameter.write ? 2 : 1;
    image_ = parameter.image;
    imageLength_ = parameter.length;
    // A null dump name becomes the empty string.
    dumpFileName_ = parameter.dumpFileName != nullptr ? parameter.dumpFileName : "";
    keepArea_ = parameter.keepArea;
    keepStart_ = parameter.keepStart;
    keepLength_ = parameter.keepLength;
    progress_ = parameter.progress;
}

void MtkDriver::StopCdRomDevices() {
    // Outside the NT family the driver stops the drives itself with one request, and
    // StartCdRomDevices then does nothing.
    if (!env_.ntFamily) {
        link_.Request(link_.Code(MtkRequest::StopCdrom), {}, {});
        return;
    }
    // Devices from an earlier run are dropped, so only the ones stopped now are started again.
    cdromDevices_.clear();
    cdromSet_ = env_.installer.GetClassDevs(kCdRomInterfaceClass,
                                            os::kDigcfPresent | os::kDigcfProfile | os::kDigcfDeviceInterface);
    // A zero set handle also makes StartCdRomDevices do nothing.
    if (cdromSet_ == 0) return;
    os::DeviceInfoData device;
    for (std::uint32_t index = 0; index < kMaxCdRomDevices && env_.installer.EnumDeviceInfo(cdromSet_, index, device);
         ++index) {
        cdromDevices_.push_back(device);
    }
    for (const os::DeviceInfoData& each : cdromDevices_) {
        // Each device gets a configuration-specific stop, applied through the class installer
        // call; none of these results is checked.
        env_.installer.SetPropertyChangeParams(cdromSet_, each, os::kDicsStop, os::kDicsFlagConfigSpecific, 0);
        env_.installer.CallClassInstaller(os::kDifPropertyChange, cdromSet_, each);
        env_.installer.GetDeviceInstallParams(cdromSet_, each);
    }
}

void MtkDriver::StartCdRomDevices() {
    if (!env_.ntFamily || cdromSet_ == 0) return;
    for (const os::DeviceInfoData& each : cdromDevices_) {
        env_.installer.SetPropertyChangeParams(cdromSet_, each, os::kDicsStart, os::kDicsFlagConfigSpecific, 0);
        env_.installer.CallClassInstaller(os::kDifPropertyChange, cdromSet_, each);
        env_.installer.GetDeviceInstallParams(cdromSet_, each);
    }
}

void MtkDriver::RunFlashSequence() {
    resultCode_ = kMtkOk;
    // Order matters: the drives are stopped and the controller timing is saved and slowed before
    // the flash is touched. These steps are undone in reverse after the procedure, whatever result
    // it returned.
    Status(common::TextId::MtkStopCdrom);
    StopCdRomDevices();
    Status(common::TextId::MtkDetectSis);
    timing_.DetectSis();
    Status(common::TextId::MtkRecordPci);
    timing_.SaveSisTiming();
    Status(common::TextId::MtkSetSisTiming);
    timing_.SlowSisTiming(basePort_, driveSelect_);
    env_.clock.Sleep(1000);
    Status(common::TextId::MtkUpdateMessage);
    // ChangeDevice is retried every 50 ms, up to 1001 times, until it returns nonzero. Its second
    // argument says whether the partner position (position_ ^ 1, e.g. 2 gives 3) holds a device.
    // The sequence goes on even if no try succeeds.
    for (int attempt = 0; attempt < 1001; ++attempt) {
        if (attempt > 0) env_.clock.Sleep(50);
        if (ChangeDevice(position_, present_[static_cast<std::size_t>(position_ ^ 1)]) != 0) break;
    }
    Status(common::TextId::MtkGetDmaMode);
    timing_.ReadDmaMode();
    Status(common::TextId::MtkWriteCommand);
    // Only mode_ 1 dumps; any other value writes.
    resultCode_ = mode_ == 1 ? DumpProcedure() : WriteProcedure();
    Status(common::TextId::MtkRestorePci);
    timing_.RestoreSisTiming();
    Status(common::TextId::MtkResetDevice);
    // The soft reset is tried up to 17 times, 50 ms apart, and its result is ignored; 3 s pass
    // before the DMA mode is set again.
    link_.RetryOk(link_.Code(MtkRequest::AtaSoftReset), {}, 17, 50);
    env_.clock.Sleep(3000);
    Status(common::TextId::MtkSetDmaMode);
    timing_.RestoreDmaMode();
    env_.clock.Sleep(1000);
    ScanAllPositions();
    StartCdRomDevices();
}

std::uint8_t MtkDriver::IdentifyChip() {
    // Identification asks with method 0 first. When the answered IDs match no table row, it asks
    // once more with method 1; alternateUsed_ records that second round for the erase choice in
    // WriteProcedure.
    alternateUsed_ = false;
    for (;;) {
        const std::uint32_t method = alternateUsed_ ? 1 : 0;
        bool answered = false;
        std::array<std::uint8_t, 16> record{};
        for (int attempt = 0; attempt < 1001 && !answered; ++attempt) {
            if (attempt > 0) env_.clock.Sleep(50);
            record = QuadRecord(0, 0, method, 0);
            // The same 16-byte buffer is sent and received: byte 12 is the answered flag, byte 0
            // the maker ID and byte 4 the device ID. It is tried up to 1001 times, 50 ms apart.
            answered = link_.Request(link_.Code(MtkRequest::IdentifyFlashMem), record, record) && record[12] != 0;
        }
        // No answer ends identification at once, without trying the other method.
        if (!answered) return kMtkChipUnknown;
        flashRow_ = FindParallelFlashRow(record[0], record[4]);
        if (flashRow_ != kUnknownFlashRow) {
            family_ = ParallelFlashTable[flashRow_].family;
            return kMtkOk;
        }
        if (alternateUsed_) return kMtkChipUnknown;
        alternateUsed_ = true;
    }
}

bool MtkDriver::ReadBlock(std::uint32_t address) {
    // Up to 1001 tries, 500 ms apart. readBuffer_ is cleared before each try, so a failed one
    // leaves no stale bytes, and the driver fills it through the destination span.
    for (int attempt = 0; attempt < 1001; ++attempt) {
        if (attempt > 0) env_.clock.Sleep(500);
        std::array<std::uint8_t, kFlashBlockRequestSize> request{};
        PutLe32(request, 0, address);
        std::array<std::uint8_t, 4> out{};
        readBuffer_ = {};
        if (link_.Request(link_.Code(MtkRequest::ReadOneSectorFlashMem), request, out, readBuffer_, kFlashBlockDestinationOffset) &&
            out[0] != 0) {
            return true;
        }
    }
    return false;
}

bool MtkDriver::ReadFlashByte(std::uint32_t address, std::uint8_t& value) {
    for (int attempt = 0; attempt < 1001; ++attempt) {
        if (attempt > 0) env_.clock.Sleep(50);
        // The byte comes back in byte 4 of the record and counts only when byte 12 is nonzero; up
        // to 1001 tries, 50 ms apart.
        auto record = QuadRecord(address, 0, 1, 0);
        if (link_.Request(link_.Code(MtkRequest::ReadFlashMem), record, record) && record[12] != 0) {
            value = record[4];
            return true;
        }
    }
    return false;
}

std::uint8_t MtkDriver::ProgramPage(std::uint32_t address, std::span<const std::uint8_t> page) {
    std::array<std::uint8_t, kFlashBlockRequestSize> request{};
    PutLe32(request, 0, address);
    // The page follows the 4-byte address at kFlashBlockDataOffset; the 128 bytes WriteProcedure
    // passes fill bytes 8 to 135.
    std::memcpy(request.data() + kFlashBlockDataOffset, page.data(), page.size());
    // Family 0 chips take the page-write request; any other family takes the non-blocking write.
    const MtkRequest write = family_ == 0 ? MtkRequest::WritePageFlashMem : MtkRequest::WriteFlashMemNonBlock;
    if (!link_.RetryOk(link_.Code(write), request, 1001, 500)) return kMtkPageWriteFailed;
    for (std::size_t i = 0; i < page.size(); ++i) {
        std::uint8_t value = 0;
        if (!ReadFlashByte(address + static_cast<std::uint32_t>(i), value)) return kMtkVerifyFailed;
        // A mismatch is read once more before it counts, so one bad read-back does not fail the
        // page; a second mismatch or a failed read gives kMtkVerifyFailed.
        if (value == page[i]) continue;
        if (!ReadFlashByte(address + static_cast<std::uint32_t>(i), value) || value != page[i]) return kMtkVerifyFailed;
    }
    return kMtkOk;
}

std::uint8_t MtkDriver::WriteProcedure() {
    // Entering flash mode is tried 17 times, 50 ms apart, and its outcome is not checked.
    link_.RetryOk(link_.Code(MtkRequest::EnterFlashMode), {}, 17, 50);
    if (const std::uint8_t identified = IdentifyChip(); identified != kMtkOk) return identified;
    const std::uint32_t chipSize = ParallelFlashTable[flashRow_].size;

    if (keepArea_) {
        // The sum is taken in 64 bits so it cannot wrap past the check: a 524288-byte chip with
        // keepStart_ 524032 and keepLength_ 512 ends at 524544 and is refused.
        if (static_cast<std::uint64_t>(keepStart_) + keepLength_ > chipSize) return kMtkKeepAreaOutside;
        const std::uint32_t end = keepStart_ + keepLength_;
        for (std::uint32_t address = keepStart_; address < end; address += kFlashReadBlockSize) {
            if (!ReadBlock(address)) return kMtkBlockReadFailed;
            // Only what the caller's image holds is taken over.
            const std::uint32_t stop = std::min({end, address + static_cast<std::uint32_t>(kFlashReadBlockSize),
                                                 std::max(imageLength_, address)});
            // stop is the smallest of the area end, the block end and the image length (raised to
            // address). With keepStart_ 0x1000, keepLength_ 0x180 and imageLength_ 0x1100, the
            // first block copies 0x1000 to 0x10FF and the second copies nothing.
            for (std::uint32_t at = address; at < stop; ++at) {
                image_[(at / kImagePage) * kImagePage + at % kImagePage] = readBuffer_[at - address];
            }
        }
    }

    // Only family 1 chips are erased as a whole before programming.
    if (family_ == 1) {
        // The erase record's third field is 1 only for these two maker/device pairs, and only when
        // identification needed the second method.
        const bool special = alternateUsed_ && ((ParallelFlashTable[flashRow_].maker == 0x04 &&
                                                 ParallelFlashTable[flashRow_].device == 0x5B) ||
                                                (ParallelFlashTable[flashRow_].maker == 0x20 &&
                                                 ParallelFlashTable[flashRow_].device == 0xEF));
        // Up to 1001 tries, 100 ms apart; a refused erase ends the procedure before any page is
        // written.
        if (!link_.RetryOk(link_.Code(MtkRequest::EraseFlashMem), QuadRecord(0, 0, special ? 1 : 0, 0), 1001, 100)) {
            return kMtkEraseFailed;
        }
    }

    std::uint32_t pageIndex = 0;
    std::uint32_t pageOffset = 0;
    if (progress_ != nullptr) progress_->Percent(0);
    Status(common::TextId::StatusUpdating);
    // address steps through the chip 128 bytes at a time while pageIndex and pageOffset step
    // through the image. Because 32768 is a multiple of 128, pageOffset reaches kImagePage exactly
    // after 256 pages and rolls over.
    for (std::uint32_t address = 0; address < imageLength_;) {
        // A last page shorter than 128 bytes is padded with the erased value, never read past
        // the end of the image.
        std::array<std::uint8_t, kFlashPageSize> page;
        page.fill(0xFF);
        // With imageLength_ 1000, the eighth page starts at 896 and copies 104 bytes, leaving 24
        // bytes of 0xFF.
        const std::uint32_t available = std::min<std::uint32_t>(kFlashPageSize, imageLength_ - address);
        std::memcpy(page.data(), image_ + pageIndex * kImagePage + pageOffset, available);
        std::uint8_t outcome = kMtkOk;
        // Each try writes and verifies the whole page again; only the last outcome is kept.
        for (int attempt = 0; attempt < kPageAttempts; ++attempt) {
            outcome = ProgramPage(address, page);
            if (outcome == kMtkOk) break;
        }
        if (outcome != kMtkOk) return outcome;
        address += kFlashPageSize;
        pageOffset += kFlashPageSize;
        if (pageOffset == kImagePage) {
            pageOffset = 0;
            ++pageIndex;
        }
        if (progress_ != nullptr) {
            // The value is clamped because the last page can carry address past the end: with a
            // 1000-byte image, address reaches 1024 and the result is 100. An empty image never
            // enters the loop, so there is no division by zero.
            progress_->Percent(static_cast<std::int32_t>(
                (static_cast<std::uint64_t>(std::min(address, imageLength_)) * 100) / imageLength_));
        }
    }
    return kMtkOk;
}

std::uint8_t MtkDriver::DumpProcedure() {
    link_.RetryOk(link_.Code(MtkRequest::EnterFlashMode), {}, 17, 50);
    if (const std::uint8_t identified = IdentifyChip(); identified != kMtkOk) return identified;
    const std::uint32_t chipSize = ParallelFlashTable[flashRow_].size;
    std::vector<std::uint8_t> contents;
    // The dump covers the table's chip size, not the image, in 256-byte steps; a failed block
    // returns before any file is written.
    contents.reserve(chipSize);
    for (std::uint32_t address = 0; address < chipSize; address += kFlashReadBlockSize) {
        if (!ReadBlock(address)) return kMtkBlockReadFailed;
        contents.insert(contents.end(), readBuffer_.begin(), readBuffer_.end());
    }
    // The write's result is not checked; kMtkOk follows once every block was read.
    env_.files.WriteAll(dumpFileName_, contents);
    return kMtkOk;
}

}  // namespace lowlevel
