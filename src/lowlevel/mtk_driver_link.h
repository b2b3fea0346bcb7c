#pragma once
// The open kernel driver of the IDE-channel path and its requests: each goes to the driver as a
// device control with the code of the driver build in use, and a refused one keeps its system
// error. The PCI configuration space is reached through it too (port requests on the NT family,
// the dynamic driver's own requests on 9x).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "lowlevel/mtk_requests.h"
#include "os/clock.h"
#include "os/device_channel.h"

namespace lowlevel {

class MtkDriverLink {
public:
    MtkDriverLink(os::Clock& clock, bool ntFamily) : clock_(clock), ntFamily_(ntFamily) {}

    // Takes the opened driver (null: none); Close lets it go.
    void Attach(std::unique_ptr<os::DeviceHandle> driver) { driver_ = std::move(driver); }
    void Close() { driver_.reset(); }
    bool IsOpen() const { return driver_ != nullptr; }

    std::uint32_t Code(MtkRequest request) const { return MtkRequestCode(request, ntFamily_); }
    // False without a driver, for code 0 and when the driver refuses (its error kept).
    bool Request(std::uint32_t code, std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
                 std::span<std::uint8_t> destination = {}, std::size_t destinationOffset = 0);
    // A request whose first output byte tells success.
    bool Ok(std::uint32_t code, std::span<const std::uint8_t> input);
    // Ok up to `tries` times, `pauseMs` apart.
    bool RetryOk(std::uint32_t code, std::span<const std::uint8_t> input, int tries, std::uint32_t pauseMs);

    // A 32-bit register of the PCI configuration space (0 when it cannot be read).
    std::uint32_t PciRead(std::uint32_t address);
    void PciWrite(std::uint32_t address, std::uint32_t value);

    std::uint32_t LastError() const { return lastError_; }
    void RecordError(std::uint32_t error) { lastError_ = error; }

private:
    os::Clock& clock_;
    bool ntFamily_;
    std::unique_ptr<os::DeviceHandle> driver_;
    std::uint32_t lastError_ = 0;
};

}  // namespace lowlevel
