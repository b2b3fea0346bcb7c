// The IDE timing around a kernel-driver update: the SiS 5513 controller's timing registers saved,
// slowed for the drive's position and put back, and the drive's DMA mode read before the
// programming and set again after the reset.
#include "lowlevel/mtk_ide_timing.h"

#include <array>

namespace lowlevel {
namespace {

// Compared with the low 16 bits of the first configuration register of device 0, function 0 on bus
// 0, before the device scan.
constexpr std::uint32_t kSisVendor = 0x1039;
// A full first register: device ID in the high half, vendor ID in the low half.
constexpr std::uint32_t kSis5513 = 0x55131039;
// Written into the target drive's 16-bit half of the channel's timing register.
constexpr std::uint32_t kSisSlowTiming = 0x0503;

// The number of the highest set bit of a nonzero byte.
std::uint8_t HighestBit(std::uint8_t value) {
    // For example, 0x07 gives 2 and 0x01 gives 0; 0 also gives 0, so callers test for zero first.
    std::uint8_t bit = 0;
    while (value >>= 1) ++bit;
    return bit;
}

}  // namespace

void MtkIdeTiming::DetectSis() {
    sisFound_ = false;
    sisAddress_ = 0;
    if ((link_.PciRead(0x80000000) & 0xFFFF) != kSisVendor) return;
    // Scans function 1 of devices 0 to 31 on bus 0, one device per 0x800 step; the first match
    // wins.
    for (std::uint32_t address = 0x80000100; address <= 0x8000F900; address += 0x800) {
        if (link_.PciRead(address) == kSis5513) {
            sisFound_ = true;
            sisAddress_ = address;
            return;
        }
    }
}

void MtkIdeTiming::SaveSisTiming() {
    if (!sisFound_) return;
    // Both channels are saved whatever the target channel is, since RestoreSisTiming writes both
    // back.
    savedTiming40_ = link_.PciRead(sisAddress_ | 0x40);
    savedTiming44_ = link_.PciRead(sisAddress_ | 0x44);
}

void MtkIdeTiming::RestoreSisTiming() {
    if (!sisFound_) return;
    link_.PciWrite(sisAddress_ | 0x40, savedTiming40_);
    link_.PciWrite(sisAddress_ | 0x44, savedTiming44_);
}

void MtkIdeTiming::SlowSisTiming(std::uint16_t basePort, std::uint8_t driveSelect) {
    if (!sisFound_) return;
    std::uint32_t reg = 0;
    std::uint32_t value = 0;
    // Only the primary and secondary legacy base ports choose a register; any other port leaves
    // the timing alone.
    if (basePort == 0x1F0) {
        reg = 0x40;
        value = savedTiming40_;
    } else if (basePort == 0x170) {
        reg = 0x44;
        value = savedTiming44_;
    } else {
        return;
    }
    // Built from the saved value so the other drive's half is kept: 0x12345678 with driveSelect
    // 0xA0 gives 0x12340503.
    value = driveSelect == 0xA0 ? (value & 0xFFFF0000u) | kSisSlowTiming : (value & 0x0000FFFFu) | (kSisSlowTiming << 16);
    link_.PciWrite(sisAddress_ | reg, value);
}

void MtkIdeTiming::ReadDmaMode() {
    std::array<std::uint8_t, 520> identify{};
    // Up to 129 tries, 50 ms apart, with byte 512 as the answered flag. Without an answer the
    // modes keep their earlier values.
    for (int attempt = 0; attempt < 129; ++attempt) {
        if (attempt > 0) clock_.Sleep(50);
        identify = {};
        if (link_.Request(link_.Code(MtkRequest::AtapiIdentify), identify, identify) && identify[512] != 0) {
            multiwordSelected_ = ultraSelected_ = false;
            multiwordMode_ = ultraMode_ = 0;
            // Bytes 127 and 177 are the high bytes of identify words 63 and 88, which hold the
            // selected multiword and Ultra DMA modes.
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

void MtkIdeTiming::RestoreDmaMode() {
    if (!multiwordSelected_ && !ultraSelected_) return;
    std::array<std::uint8_t, 520> request{};
    request[0] = 0x03;  // SET FEATURES: set transfer mode
    // Multiword wins when both are set. Ultra mode 5 gives 0x45 and multiword mode 2 gives 0x22.
    request[1] = multiwordSelected_ ? static_cast<std::uint8_t>(0x20 | multiwordMode_)
                                    : static_cast<std::uint8_t>(0x40 | ultraMode_);
    // Up to 10001 tries, 500 ms apart; the result is not used.
    link_.RetryOk(link_.Code(MtkRequest::SetTransferMode), request, 10001, 500);
}

}  // namespace lowlevel
