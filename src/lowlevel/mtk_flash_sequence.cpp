// The kernel-driver path's flash sequence: the preparation of the drive and its controller
// around the programming, the programming itself with a read-back of every byte, the chip dump,
// and the way back.

#include <algorithm>
#include <cstring>

#include "lowlevel/mtk_driver.h"
#include "lowlevel/parallel_flash_table.h"

namespace lowlevel {

namespace {

constexpr const char* kCdRomInterfaceClass = "{53F56308-B6BF-11D0-94F2-00A0C91EFB8B}";
constexpr std::size_t kMaxCdRomDevices = 8;
constexpr std::uint32_t kPciConfigAddress = 0xCF8;
constexpr std::uint32_t kPciConfigData = 0xCFC;
constexpr std::uint32_t kSisVendor = 0x1039;
constexpr std::uint32_t kSis5513 = 0x55131039;
constexpr std::uint32_t kSisSlowTiming = 0x0503;
constexpr std::uint32_t kImagePage = 32768;
constexpr int kPageAttempts = 6;

// The number of the highest set bit of a nonzero byte.
std::uint8_t HighestBit(std::uint8_t value) {
    std::uint8_t bit = 0;
    while (value >>= 1) ++bit;
    return bit;
}

}  // namespace

void MtkDriver::Status(common::TextId text) {
    if (progress_ != nullptr) progress_->Status(common::Str(text, common::Language::English));
}

void MtkDriver::SetFlashParameter(const atapi::_MTKFLASH_PARAMETER& parameter) {
    mode_ = parameter.write ? 2 : 1;
    image_ = parameter.image;
    imageLength_ = parameter.length;
    dumpFileName_ = parameter.dumpFileName != nullptr ? parameter.dumpFileName : "";
    keepArea_ = parameter.keepArea;
    keepStart_ = parameter.keepStart;
    keepLength_ = parameter.keepLength;
    progress_ = parameter.progress;
}

std::uint32_t MtkDriver::PciRead(std::uint32_t address) {
    if (!env_.ntFamily) {
        // The dynamic driver answers in the second field of the record it was given.
        const auto record = QuadRecord(address, 0, 0, 0);
        std::array<std::uint8_t, 8> answer{};
        if (!Request(Code(MtkRequest::PciRead), std::span<const std::uint8_t>(record.data(), 8), answer)) return 0;
        return GetLe32(answer, 4);
    }
    std::array<std::uint8_t, 4> ignored{};
    Request(Code(MtkRequest::PortWrite), QuadRecord(kPciConfigAddress, address, 3, 0), ignored);
    std::array<std::uint8_t, 4> value{};
    if (!Request(Code(MtkRequest::PortRead), QuadRecord(kPciConfigData, 0, 3, 0), value)) return 0;
    return GetLe32(value, 0);
}

void MtkDriver::PciWrite(std::uint32_t address, std::uint32_t value) {
    if (!env_.ntFamily) {
        const auto record = QuadRecord(address, value, 0, 0);
        Request(Code(MtkRequest::PciWrite), std::span<const std::uint8_t>(record.data(), 8), {});
        return;
    }
    std::array<std::uint8_t, 4> ignored{};
    Request(Code(MtkRequest::PortWrite), QuadRecord(kPciConfigAddress, address, 3, 0), ignored);
    Request(Code(MtkRequest::PortWrite), QuadRecord(kPciConfigData, value, 3, 0), ignored);
}

void MtkDriver::StopCdRomDevices() {
    if (!env_.ntFamily) {
        Request(Code(MtkRequest::StopCdrom), {}, {});
        return;
    }
    cdromDevices_.clear();
    cdromSet_ = env_.installer.GetClassDevs(kCdRomInterfaceClass,
                                            os::kDigcfPresent | os::kDigcfProfile | os::kDigcfDeviceInterface);
    if (cdromSet_ == 0) return;
    os::DeviceInfoData device;
    for (std::uint32_t index = 0; index < kMaxCdRomDevices && env_.installer.EnumDeviceInfo(cdromSet_, index, device);
         ++index) {
        cdromDevices_.push_back(device);
    }
    for (const os::DeviceInfoData& each : cdromDevices_) {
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

void MtkDriver::DetectSis() {
    sisFound_ = false;
    sisAddress_ = 0;
    if ((PciRead(0x80000000) & 0xFFFF) != kSisVendor) return;
    for (std::uint32_t address = 0x80000100; address <= 0x8000F900; address += 0x800) {
        if (PciRead(address) == kSis5513) {
            sisFound_ = true;
            sisAddress_ = address;
            return;
        }
    }
}

void MtkDriver::SetSisTiming() {
    if (!sisFound_) return;
    std::uint32_t reg = 0;
    std::uint32_t value = 0;
    if (basePort_ == 0x1F0) {
        reg = 0x40;
        value = savedTiming40_;
    } else if (basePort_ == 0x170) {
        reg = 0x44;
        value = savedTiming44_;
    } else {
        return;
    }
    value = driveSelect_ == 0xA0 ? (value & 0xFFFF0000u) | kSisSlowTiming : (value & 0x0000FFFFu) | (kSisSlowTiming << 16);
    PciWrite(sisAddress_ | reg, value);
}

void MtkDriver::ReadDmaMode() {
    std::array<std::uint8_t, 520> identify{};
    for (int attempt = 0; attempt < 129; ++attempt) {
        if (attempt > 0) env_.clock.Sleep(50);
        identify = {};
        if (Request(Code(MtkRequest::AtapiIdentify), identify, identify) && identify[512] != 0) {
            multiwordSelected_ = ultraSelected_ = false;
            multiwordMode_ = ultraMode_ = 0;
            if (identify[127] != 0) {
                multiwordSelected_ = true;
                multiwordMode_ = HighestBit(identify[127]);
            }
            if (identify[177] != 0) {
                ultraSelected_ = true;
                ultraMode_ = HighestBit(identify[177]);
            }
            return;
        }
    }
}

void MtkDriver::RestoreDmaMode() {
    if (!multiwordSelected_ && !ultraSelected_) return;
    std::array<std::uint8_t, 520> request{};
    request[0] = 0x03;  // SET FEATURES: set transfer mode
    request[1] = multiwordSelected_ ? static_cast<std::uint8_t>(0x20 | multiwordMode_)
                                    : static_cast<std::uint8_t>(0x40 | ultraMode_);
    RetryOk(Code(MtkRequest::SetTransferMode), request, 10001, 500);
}

void MtkDriver::RunFlashSequence() {
    resultCode_ = kMtkOk;
    Status(common::TextId::MtkStopCdrom);
    StopCdRomDevices();
    Status(common::TextId::MtkDetectSis);
    DetectSis();
    Status(common::TextId::MtkRecordPci);
    if (sisFound_) {
        savedTiming40_ = PciRead(sisAddress_ | 0x40);
        savedTiming44_ = PciRead(sisAddress_ | 0x44);
    }
    Status(common::TextId::MtkSetSisTiming);
    SetSisTiming();
    env_.clock.Sleep(1000);
    Status(common::TextId::MtkUpdateMessage);
    for (int attempt = 0; attempt < 1001; ++attempt) {
        if (attempt > 0) env_.clock.Sleep(50);
        if (ChangeDevice(position_, present_[static_cast<std::size_t>(position_ ^ 1)]) != 0) break;
    }
    Status(common::TextId::MtkGetDmaMode);
    ReadDmaMode();
    Status(common::TextId::MtkWriteCommand);
    resultCode_ = mode_ == 1 ? DumpProcedure() : WriteProcedure();
    Status(common::TextId::MtkRestorePci);
    if (sisFound_) {
        PciWrite(sisAddress_ | 0x40, savedTiming40_);
        PciWrite(sisAddress_ | 0x44, savedTiming44_);
    }
    Status(common::TextId::MtkResetDevice);
    RetryOk(Code(MtkRequest::AtaSoftReset), {}, 17, 50);
    env_.clock.Sleep(3000);
    Status(common::TextId::MtkSetDmaMode);
    RestoreDmaMode();
    env_.clock.Sleep(1000);
    ScanAllPositions();
    StartCdRomDevices();
}

std::uint8_t MtkDriver::IdentifyChip() {
    alternateUsed_ = false;
    for (;;) {
        const std::uint32_t method = alternateUsed_ ? 1 : 0;
        bool answered = false;
        std::array<std::uint8_t, 16> record{};
        for (int attempt = 0; attempt < 1001 && !answered; ++attempt) {
            if (attempt > 0) env_.clock.Sleep(50);
            record = QuadRecord(0, 0, method, 0);
            answered = Request(Code(MtkRequest::IdentifyFlashMem), record, record) && record[12] != 0;
        }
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
    for (int attempt = 0; attempt < 1001; ++attempt) {
        if (attempt > 0) env_.clock.Sleep(500);
        std::array<std::uint8_t, kFlashBlockRequestSize> request{};
        PutLe32(request, 0, address);
        std::array<std::uint8_t, 4> out{};
        readBuffer_ = {};
        if (Request(Code(MtkRequest::ReadOneSectorFlashMem), request, out, readBuffer_, kFlashBlockDestinationOffset) &&
            out[0] != 0) {
            return true;
        }
    }
    return false;
}

bool MtkDriver::ReadFlashByte(std::uint32_t address, std::uint8_t& value) {
    for (int attempt = 0; attempt < 1001; ++attempt) {
        if (attempt > 0) env_.clock.Sleep(50);
        auto record = QuadRecord(address, 0, 1, 0);
        if (Request(Code(MtkRequest::ReadFlashMem), record, record) && record[12] != 0) {
            value = record[4];
            return true;
        }
    }
    return false;
}

std::uint8_t MtkDriver::ProgramPage(std::uint32_t address, std::span<const std::uint8_t> page) {
    std::array<std::uint8_t, kFlashBlockRequestSize> request{};
    PutLe32(request, 0, address);
    std::memcpy(request.data() + kFlashBlockDataOffset, page.data(), page.size());
    const MtkRequest write = family_ == 0 ? MtkRequest::WritePageFlashMem : MtkRequest::WriteFlashMemNonBlock;
    if (!RetryOk(Code(write), request, 1001, 500)) return kMtkPageWriteFailed;
    for (std::size_t i = 0; i < page.size(); ++i) {
        std::uint8_t value = 0;
        if (!ReadFlashByte(address + static_cast<std::uint32_t>(i), value)) return kMtkVerifyFailed;
        if (value == page[i]) continue;
        if (!ReadFlashByte(address + static_cast<std::uint32_t>(i), value) || value != page[i]) return kMtkVerifyFailed;
    }
    return kMtkOk;
}

std::uint8_t MtkDriver::WriteProcedure() {
    RetryOk(Code(MtkRequest::EnterFlashMode), {}, 17, 50);
    if (const std::uint8_t identified = IdentifyChip(); identified != kMtkOk) return identified;
    const std::uint32_t chipSize = ParallelFlashTable[flashRow_].size;

    if (keepArea_) {
        if (static_cast<std::uint64_t>(keepStart_) + keepLength_ > chipSize) return kMtkKeepAreaOutside;
        const std::uint32_t end = keepStart_ + keepLength_;
        for (std::uint32_t address = keepStart_; address < end; address += kFlashReadBlockSize) {
            if (!ReadBlock(address)) return kMtkBlockReadFailed;
            // Only what the caller's image holds is taken over.
            const std::uint32_t stop = std::min({end, address + static_cast<std::uint32_t>(kFlashReadBlockSize),
                                                 std::max(imageLength_, address)});
            for (std::uint32_t at = address; at < stop; ++at) {
                image_[(at / kImagePage) * kImagePage + at % kImagePage] = readBuffer_[at - address];
            }
        }
    }

    if (family_ == 1) {
        const bool special = alternateUsed_ && ((ParallelFlashTable[flashRow_].maker == 0x04 &&
                                                 ParallelFlashTable[flashRow_].device == 0x5B) ||
                                                (ParallelFlashTable[flashRow_].maker == 0x20 &&
                                                 ParallelFlashTable[flashRow_].device == 0xEF));
        if (!RetryOk(Code(MtkRequest::EraseFlashMem), QuadRecord(0, 0, special ? 1 : 0, 0), 1001, 100)) {
            return kMtkEraseFailed;
        }
    }

    std::uint32_t pageIndex = 0;
    std::uint32_t pageOffset = 0;
    if (progress_ != nullptr) progress_->Percent(0);
    Status(common::TextId::StatusUpdating);
    for (std::uint32_t address = 0; address < imageLength_;) {
        // A last page shorter than 128 bytes is padded with the erased value, never read past
        // the end of the image.
        std::array<std::uint8_t, kFlashPageSize> page;
        page.fill(0xFF);
        const std::uint32_t available = std::min<std::uint32_t>(kFlashPageSize, imageLength_ - address);
        std::memcpy(page.data(), image_ + pageIndex * kImagePage + pageOffset, available);
        std::uint8_t outcome = kMtkOk;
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
            progress_->Percent(static_cast<std::int32_t>(
                (static_cast<std::uint64_t>(std::min(address, imageLength_)) * 100) / imageLength_));
        }
    }
    return kMtkOk;
}

std::uint8_t MtkDriver::DumpProcedure() {
    RetryOk(Code(MtkRequest::EnterFlashMode), {}, 17, 50);
    if (const std::uint8_t identified = IdentifyChip(); identified != kMtkOk) return identified;
    const std::uint32_t chipSize = ParallelFlashTable[flashRow_].size;
    dump_.clear();
    dump_.reserve(chipSize);
    for (std::uint32_t address = 0; address < chipSize; address += kFlashReadBlockSize) {
        if (!ReadBlock(address)) {
            dump_.clear();
            return kMtkBlockReadFailed;
        }
        dump_.insert(dump_.end(), readBuffer_.begin(), readBuffer_.end());
    }
    // Without a file name the contents stay with the object (a backup reads them from there).
    if (!dumpFileName_.empty()) env_.files.WriteAll(dumpFileName_, dump_);
    return kMtkOk;
}

}  // namespace lowlevel
