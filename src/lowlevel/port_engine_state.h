#pragma once
// The port-level engine's state, shared by the task-file code, the serial-flash chip operations
// and the serial-flash engine that runs an update: which unit is in work, how long a command may
// take, which flash-mode register layout the unit's controller speaks, and the chip fields of the
// update. One engine serves one update at a time.

#include <array>
#include <cstdint>
#include <vector>

#include "lowlevel/serial_flash_state.h"

namespace lowlevel {

// Outcome of the last PACKET command sent over the task-file registers.
struct PortCommandStatus {
    std::uint8_t result = 0;  // 1 success, 2 the unit reported an error and its sense was read, 0 other
    std::uint8_t senseKey = 0;
    std::uint8_t additionalSenseCode = 0;
    std::uint8_t additionalSenseQualifier = 0;
    double elapsedSeconds = 0.0;
    std::uint32_t transferred = 0;
    bool timedOut = false;
    std::array<std::uint8_t, 12> command{};
};

inline constexpr std::uint8_t kFlashVariantUnset = 0xFF;

struct PortEngineState {
    std::uint16_t basePort = 0;
    std::uint8_t driveSelect = 0xA0;
    float commandTimeout = 1.0F;  // seconds: 5.0 for a probe's reset, 2.0 for its INQUIRY, 1.0 in an update

    std::uint8_t flashVariant = kFlashVariantUnset;  // 0 or 1 once the flash-mode layout is known
    std::uint16_t bufferOffset = 0;                  // 0x8800 (variant 0) or 0 (variant 1)
    std::uint8_t readyStatus = 0;                    // 0x72 or 0x73: the controller waits for a command

    SerialFlashState serial;  // the chip, image and progress of the update

    PortCommandStatus current;  // the status of the last command an update sent

    // The start of every update: chip fields cleared, the flash-mode layout unknown again, a fresh
    // verify buffer. The unit in work, the command timeout and, with `keepImage`, the image stay.
    void ResetEngine(bool keepImage);
};

}  // namespace lowlevel
