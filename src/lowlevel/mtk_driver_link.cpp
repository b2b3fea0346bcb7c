/*
 * Forwards each driver request as a device control through the attached handle and keeps the
 * system error of a refused one. On top of that it builds success checks, timed retries and 32-bit
 * PCI configuration access. Ok and RetryOk read the first output byte as the answer. PciRead and
 * PciWrite choose their path by ntFamily_: two port requests on the NT family, and the driver's
 * own PCI requests with an 8-byte record elsewhere.
 */
#include "lowlevel/mtk_driver_link.h"

#include <array>

namespace lowlevel {
namespace {

// The register address is written to this port before the data port is read or written, so the two
// requests must stay in that order.
constexpr std::uint32_t kPciConfigAddress = 0xCF8;
constexpr std::uint32_t kPciConfigData = 0xCFC;

}  // namespace

bool MtkDriverLink::Request(std::uint32_t code, std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
                        std::span<std::uint8_t> destination, std::size_t destinationOffset) {
    // Code 0 marks a request the current build lacks, so it never reaches the driver; lastError_
    // is left unchanged in both early returns.
    if (driver_ == nullptr || code == 0) return false;
    std::uint32_t returned = 0;
    std::uint32_t error = 0;
    if (!driver_->Control(code, input, output, returned, error, destination, destinationOffset)) {
        lastError_ = error;
        return false;
    }
    return true;
}

bool MtkDriverLink::Ok(std::uint32_t code, std::span<const std::uint8_t> input) {
    std::array<std::uint8_t, 4> out{};
    // The output starts zeroed, so a successful request that writes nothing still counts as
    // failure.
    return Request(code, input, out) && out[0] != 0;
}

bool MtkDriverLink::RetryOk(std::uint32_t code, std::span<const std::uint8_t> input, int tries, std::uint32_t pauseMs) {
    for (int attempt = 0; attempt < tries; ++attempt) {
        // The pause comes only between attempts: tries 3 with pauseMs 50 sleeps twice. With tries
        // at 0 or below, no request is made and the result is false.
        if (attempt > 0) clock_.Sleep(pauseMs);
        if (Ok(code, input)) return true;
    }
    return false;
}

std::uint32_t MtkDriverLink::PciRead(std::uint32_t address) {
    if (!ntFamily_) {
        // The dynamic driver answers in the second field of the record it was given.
        const auto record = QuadRecord(address, 0, 0, 0);
        std::array<std::uint8_t, 8> answer{};
        // Only the first 8 bytes of the record (the address, then 0) are sent; the value comes
        // back in bytes 4 to 7.
        if (!Request(Code(MtkRequest::PciRead), std::span<const std::uint8_t>(record.data(), 8), answer)) return 0;
        return GetLe32(answer, 4);
    }
    std::array<std::uint8_t, 4> ignored{};
    // The result of selecting the address is not checked; only a failed data-port request gives 0.
    Request(Code(MtkRequest::PortWrite), QuadRecord(kPciConfigAddress, address, 3, 0), ignored);
    std::array<std::uint8_t, 4> value{};
    if (!Request(Code(MtkRequest::PortRead), QuadRecord(kPciConfigData, 0, 3, 0), value)) return 0;
    return GetLe32(value, 0);
}

void MtkDriverLink::PciWrite(std::uint32_t address, std::uint32_t value) {
    if (!ntFamily_) {
        const auto record = QuadRecord(address, value, 0, 0);
        Request(Code(MtkRequest::PciWrite), std::span<const std::uint8_t>(record.data(), 8), {});
        return;
    }
    std::array<std::uint8_t, 4> ignored{};
    Request(Code(MtkRequest::PortWrite), QuadRecord(kPciConfigAddress, address, 3, 0), ignored);
    Request(Code(MtkRequest::PortWrite), QuadRecord(kPciConfigData, value, 3, 0), ignored);
}

}  // namespace lowlevel
