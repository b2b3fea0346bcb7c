// The drive controller's flash mode over the task-file registers: entering and leaving it, the
// choice of its register layout, and the transfer buffer of the serial-flash transactions.

#include "atapi/hi_timer.h"
#include "lowlevel/port_atapi.h"
#include "lowlevel/task_file.h"
#include "lowlevel/wait_timings.h"

namespace lowlevel {

namespace {

using namespace task_file;

// Entering flash mode writes this key to LBA low, then the request to the command register.
constexpr std::uint8_t kFlashModeKey = 0x2A;  // LBA low of the request
constexpr std::uint8_t kFlashModeRequest = 0x80;
constexpr std::uint8_t kFlashModeLeave = 0x81;
constexpr int kFlashModeTries = 30;

// Controller commands for flash mode; each one completes when the status reads the chosen layout's
// ready value.
constexpr std::uint8_t kReadByte = 0x00;
constexpr std::uint8_t kWriteByte = 0x01;
constexpr std::uint8_t kSetLengths = 0x04;
constexpr std::uint8_t kRun = 0x05;

// The three statuses that show flash mode; SelectFlashProtocol rejects 0x71 because it names no
// layout.
constexpr std::uint8_t kUnknownLayoutStatus = 0x71;
constexpr std::uint8_t kVariant0Status = 0x72;
constexpr std::uint8_t kVariant1Status = 0x73;
constexpr std::uint16_t kVariant0Window = 0x8800;

bool FlashModeStatus(std::uint8_t status) {
    return status == kUnknownLayoutStatus || status == kVariant0Status || status == kVariant1Status;
}

std::uint8_t Low(std::uint16_t value) { return static_cast<std::uint8_t>(value); }
std::uint8_t High(std::uint16_t value) { return static_cast<std::uint8_t>(value >> 8); }

}  // namespace

bool PortAtapi::EnterFlashMode() {
    atapi::HiTimer timer(clock_);
    // The 200 ms wait comes before the unit is selected. Each try rewrites the key and the request
    // and reads the status 50 ms later, so 30 tries span about 1.7 s.
    timer.WaitMilliseconds(200);
    Use(state_.basePort, state_.driveSelect);
    Select();
    for (int attempt = 0; attempt < kFlashModeTries; ++attempt) {
        Write(kLbaLow, kFlashModeKey);
        Write(kCommand, kFlashModeRequest);
        timer.WaitMilliseconds(50);
        if (FlashModeStatus(Read(kCommand))) return true;
    }
    return false;
}

void PortAtapi::LeaveFlashMode() {
    Use(state_.basePort, state_.driveSelect);
    Select();
    // Only a unit showing a flash-mode status gets the leave command, so outside flash mode
    // nothing is written.
    if (FlashModeStatus(Read(kCommand))) Write(kCommand, kFlashModeLeave);
}

bool PortAtapi::SelectFlashProtocol(const std::function<bool()>& identifyChip) {
    // Starting at 0 covers variant 0; any other status sets the variant back to unset and leaves
    // the offset and ready status as they were.
    state_.flashVariant = 0;
    Use(state_.basePort, state_.driveSelect);
    Select();
    switch (Read(kCommand)) {
        case kVariant0Status:
            state_.bufferOffset = kVariant0Window;
            state_.readyStatus = kVariant0Status;
            break;
        case kVariant1Status:
            state_.flashVariant = 1;
            state_.bufferOffset = 0;
            state_.readyStatus = kVariant1Status;
            break;
        default:
            state_.flashVariant = kFlashVariantUnset;
            return false;
    }
    // Choosing a layout clears a lost link; this is the only way the buffer accessors work again
    // after a timeout.
    linkLost_ = false;
    return identifyChip ? identifyChip() : true;
}

// Variant 0 takes the address as 0x8800 + index, high byte first; variant 1 the bare index,
// low byte first. The controller takes the address when its second byte arrives.
void PortAtapi::WriteBufferAddress(std::uint16_t index) {
    Select();
    if (state_.flashVariant == 1) {
        Write(kLbaMid, Low(index));
        Write(kLbaHigh, High(index));
    } else {
        // For example, index 0x0012 gives address 0x8812: 0x88 goes to LBA high, then 0x12 to LBA
        // mid.
        const auto address = static_cast<std::uint16_t>(index + kVariant0Window);
        Write(kLbaHigh, High(address));
        Write(kLbaMid, Low(address));
    }
}

bool PortAtapi::FlashCommand(std::uint8_t command) {
    Write(kCommand, command);
    PortStopwatch watch(clock_);
    const std::uint8_t ready = state_.readyStatus;
    // Waits for the exact ready status of the chosen layout; any other value keeps it polling
    // until kControllerReadySeconds pass.
    if (WaitStatus(watch, kControllerReadySeconds, false, [ready](std::uint8_t s) { return s == ready; })) return true;
    // Once marked lost, the accessors fail at once without touching the ports.
    linkLost_ = true;
    return false;
}

std::uint8_t PortAtapi::ReadBufferByte(std::uint16_t index) {
    // A failed read returns 0xFF, which a caller cannot tell apart from a stored 0xFF.
    if (linkLost_) return 0xFF;
    WriteBufferAddress(index);
    if (!FlashCommand(kReadByte)) return 0xFF;
    // The controller leaves the requested byte in LBA low once it is ready again.
    return Read(kLbaLow);
}

bool PortAtapi::WriteBufferByte(std::uint16_t index, std::uint8_t value) {
    if (linkLost_) return false;
    WriteBufferAddress(index);
    // The value goes to LBA low after the address and before the write command.
    Write(kLbaLow, value);
    return FlashCommand(kWriteByte);
}

bool PortAtapi::SetTransferLengths(std::uint16_t receive, std::uint16_t send) {
    if (linkLost_) return false;
    Select();
    // Variant 1 puts send in features (high byte) and sector count (low byte), and receive in LBA
    // mid (high) and LBA high (low). Variant 0 swaps each pair's byte order and also zeroes LBA
    // low; for example, send 0x0104 writes 0x04 then 0x01.
    if (state_.flashVariant == 1) {
        Write(kFeatures, High(send));
        Write(kSectorCount, Low(send));
        Write(kLbaMid, High(receive));
        Write(kLbaHigh, Low(receive));
    } else {
        Write(kFeatures, Low(send));
        Write(kSectorCount, High(send));
        Write(kLbaLow, 0);
        Write(kLbaMid, Low(receive));
        Write(kLbaHigh, High(receive));
    }
    return FlashCommand(kSetLengths);
}

bool PortAtapi::RunTransaction() {
    if (linkLost_) return false;
    Select();
    return FlashCommand(kRun);
}

}  // namespace lowlevel
