/*
 * Drives ATAPI units through raw task-file registers. ResetDevice sends DEVICE RESET and checks
 * for the 0x14/0xEB signature. SendPacketOnce runs the PACKET handshake: it waits for idle, writes
 * the byte-count limit and the command, waits for DRQ and sends the twelve command bytes. It then
 * loops over data phases through TransferPhase until the unit drops DRQ or raises ERR. Every wait
 * goes through WaitStatus and Pause against a PortStopwatch, so the engine's commandTimeout bounds
 * each command. Use sets base_ and select_ on each public entry, and the private helpers rely on
 * them. TestUnitReady, WaitUnitReady and UnlockLowLevelFlash target the unit named in the shared
 * PortEngineState and record into its current status.
 */
#include "lowlevel/port_atapi.h"

#include <algorithm>
#include <cstring>

#include "atapi/hi_timer.h"
#include "atapi/product_data.h"
#include "lowlevel/task_file.h"

namespace lowlevel {

namespace {

using namespace task_file;
// Register aliases for the packet protocol: the sector-count register carries the interrupt
// reason, and the LBA mid/high pair carries each data phase's byte count.
constexpr int kReason = kSectorCount;
constexpr int kCountLow = kLbaMid;
constexpr int kCountHigh = kLbaHigh;
constexpr std::uint8_t kBsy = kBusy;
constexpr std::uint8_t kDrq = kDataRequest;
constexpr std::uint8_t kErr = kError;
// Interrupt reason bit set when the data phase moves from the unit to the host.
constexpr std::uint8_t kReasonToHost = 0x02;

constexpr std::uint8_t kDeviceReset = 0x08;
constexpr std::uint8_t kPacket = 0xA0;
constexpr std::uint8_t kSignatureLow = 0x14;
constexpr std::uint8_t kSignatureHigh = 0xEB;

// Polls before Pause starts sleeping; the 17th pause and every later one sleeps 1 ms.
constexpr std::uint32_t kQuickPolls = 16;
// Seconds WaitUnitReady uses when given zero, a negative limit or NaN, since the !(x > 0) test
// also catches NaN.
constexpr double kUnboundedReadinessLimit = 120.0;

}  // namespace

PortAtapi::PortAtapi(os::PortIo& port, os::Clock& clock, PortEngineState& state)
    : port_(port), clock_(clock), state_(state) {}

// The first 16 calls return at once; from the 17th on, each pumps messages and sleeps 1 ms, so a
// long wait never spins.
void PortAtapi::Pause(std::uint32_t& polls) {
    if (++polls <= kQuickPolls) return;
    atapi::PumpMessages();
    clock_.Sleep(1);
}

bool PortAtapi::WaitStatus(PortStopwatch& watch, double limitSeconds, bool selectFirst,
                           const std::function<bool(std::uint8_t)>& done) {
    // Pause runs between polls, not before the first, so a status that already matches returns
    // without delay; the limit is checked only after a failed poll, so at least one poll always
    // happens.
    for (std::uint32_t polls = 0;; Pause(polls)) {
        if (selectFirst) Select();
        if (done(Read(kCommand))) return true;
        if (watch.Seconds() > limitSeconds) return false;
    }
}

bool PortAtapi::ResetDevice(std::uint16_t base, std::uint8_t driveSelect) {
    // Fixes base_ and select_ for the Read, Write and Select calls that follow, including the
    // reset from SendPacketOnce's timeout path.
    Use(base, driveSelect);
    Write(kDriveSelect, select_);
    // Leaves zero in the byte-count registers before the reset, so any 0x14/0xEB read afterwards
    // was written by the unit.
    for (int offset : {kFeatures, kReason, kCountLow, kCountHigh}) Write(offset, 0);
    Write(kCommand, kDeviceReset);
    atapi::HiTimer(clock_).WaitMilliseconds(100);

    PortStopwatch watch(clock_);
    std::uint32_t polls = 0;
    // Loops while BSY is set and reselects the unit on each pass; a DRQ during the reset, or
    // passing the command timeout, ends with false.
    for (std::uint8_t status = Read(kCommand); (status & kBsy) != 0; status = Read(kCommand)) {
        // Some units put their signature up while still busy; that is enough.
        Select();
        const std::uint8_t low = Read(kCountLow);
        const std::uint8_t high = Read(kCountHigh);
        if (low == kSignatureLow && high == kSignatureHigh) return true;
        if ((status & kDrq) != 0 || watch.Seconds() > state_.commandTimeout) return false;
        Pause(polls);
    }
    // Once BSY clears, the signature alone decides; any pair other than 0x14/0xEB gives false.
    return Read(kCountLow) == kSignatureLow && Read(kCountHigh) == kSignatureHigh;
}

bool PortAtapi::SendPacket(std::uint16_t base, std::uint8_t driveSelect, const PacketCommand& command,
                           PortCommandStatus& status, std::uint32_t capacity, std::uint8_t* buffer, std::uint16_t limit,
                           PacketDirection direction) {
    Use(base, driveSelect);
    // A null buffer forces capacity to 0, so TransferPhase never touches it and drains every phase
    // instead.
    if (buffer == nullptr) capacity = 0;
    return SendPacketOnce(command, status, capacity, buffer, limit, direction, true);
}

bool PortAtapi::SendPacketOnce(const PacketCommand& command, PortCommandStatus& status, std::uint32_t capacity,
                               std::uint8_t* buffer, std::uint16_t limit, PacketDirection direction,
                               bool readSenseOnError) {
    // The status is cleared first, so fields a path never sets (the sense fields on success) read
    // zero.
    status = PortCommandStatus{};
    PortStopwatch watch(clock_);
    const double timeout = state_.commandTimeout;
    // Shared timeout exit: records the elapsed time, resets the unit to abort the command, and
    // reports a timeout with nothing transferred; it always returns false.
    const auto timedOut = [&] {
        status.elapsedSeconds = watch.Seconds();
        ResetDevice(base_, select_);
        status.command = command;
        status.timedOut = true;
        status.transferred = 0;
        status.result = 0;
        return false;
    };

    Select();
    // Waits for BSY and DRQ both clear before any register is written.
    if (!WaitStatus(watch, timeout, true, [](std::uint8_t s) { return (s & (kBsy | kDrq)) == 0; })) return timedOut();
    Select();
    Write(kFeatures, 0);
    // The byte-count limit goes low byte to LBA mid and high byte to LBA high; for example, 0x60
    // writes 0x60 and then 0x00.
    Write(kCountLow, static_cast<std::uint8_t>(limit));
    Write(kCountHigh, static_cast<std::uint8_t>(limit >> 8));
    Write(kCommand, kPacket);
    if (!WaitStatus(watch, timeout, true, [](std::uint8_t s) { return (s & (kBsy | kDrq | kErr)) == kDrq; }))
        return timedOut();
    // The 12 packet bytes go out as six words with the even byte low; for example, bytes 0x12,
    // 0x00 become word 0x0012.
    for (std::size_t i = 0; i < command.size(); i += 2)
        port_.WriteWord(static_cast<std::uint16_t>(base_ + kData),
                        static_cast<std::uint16_t>(command[i] | (command[i + 1] << 8)));

    // Counts the bytes stored in or taken from the buffer across all phases, and becomes
    // status.transferred.
    std::uint32_t position = 0;
    bool error = false;
    for (;;) {
        // After each wait for BSY to clear: ERR ends with an error, and DRQ clear ends the
        // command. DRQ set means another data phase, sized by the byte-count registers and
        // directed by the reason register.
        if (!WaitStatus(watch, timeout, true, [](std::uint8_t s) { return (s & kBsy) == 0; })) return timedOut();
        Select();
        const std::uint8_t phaseStatus = Read(kCommand);
        if ((phaseStatus & kErr) != 0) {
            error = true;
            break;
        }
        if ((phaseStatus & kDrq) == 0) break;
        // For example, low 0x00 and high 0x02 give a 512-byte phase.
        const std::uint32_t count = Read(kCountLow) | (Read(kCountHigh) << 8);
        const bool toHost = (Read(kReason) & kReasonToHost) != 0;
        TransferPhase(count, toHost, capacity, buffer, direction, position);
        // A unit that keeps asking for data is bounded by the command's timeout as well.
        if (watch.Seconds() > timeout) return timedOut();
    }

    status.elapsedSeconds = watch.Seconds();
    status.command = command;
    status.timedOut = false;
    // Success is judged only by ERR; transferred counts what reached the caller's buffer, not what
    // crossed the bus.
    if (!error) {
        status.result = 1;
        status.transferred = position;
        return true;
    }
    status.transferred = 0;
    status.result = 0;
    // REQUEST SENSE with allocation length 18; the nested call passes false so a failing sense
    // cannot recurse, and result becomes 2 only when the sense itself succeeds.
    if (readSenseOnError) {
        PacketCommand requestSense{0x03, 0, 0, 0, 0x12};
        std::array<std::uint8_t, 18> sense{};
        PortCommandStatus senseStatus;
        if (SendPacketOnce(requestSense, senseStatus, sense.size(), sense.data(), 0x12, PacketDirection::In, false)) {
            // Fixed-format sense: the key is the low nibble of byte 2, the ASC is byte 12 and the
            // ASCQ is byte 13.
            status.senseKey = sense[2] & 0x0F;
            status.additionalSenseCode = sense[12];
            status.additionalSenseQualifier = sense[13];
            status.result = 2;
        }
    }
    return false;
}

// Words move low byte first. Bytes beyond the caller's buffer are read and dropped, or sent as
// zeros; a phase in the direction the caller did not expect is drained the same way, so the
// unit can finish the command instead of waiting for data forever.
void PortAtapi::TransferPhase(std::uint32_t count, bool toHost, std::uint32_t capacity, std::uint8_t* buffer,
                              PacketDirection direction, std::uint32_t& position) {
    const auto dataPort = static_cast<std::uint16_t>(base_ + kData);
    // True only when the phase direction matches the caller's; otherwise every byte is dropped or
    // sent as zero.
    const bool moves = toHost ? direction == PacketDirection::In : direction == PacketDirection::Out;
    while (count > 0) {
        if (toHost) {
            const std::uint16_t word = port_.ReadWord(dataPort);
            for (int shift : {0, 8})
                if (moves && position < capacity) buffer[position++] = static_cast<std::uint8_t>(word >> shift);
        } else {
            std::uint16_t word = 0;
            for (int shift : {0, 8})
                if (moves && position < capacity) word = static_cast<std::uint16_t>(word | (buffer[position++] << shift));
            port_.WriteWord(dataPort, word);
        }
        // Counts down two bytes per word, so an odd count rounds up to a final whole word; for
        // example, 5 bytes move as three words.
        count = count > 2 ? count - 2 : 0;
    }
}

bool PortAtapi::ProbeDevice(std::uint16_t base, std::uint8_t driveSelect, std::array<char, 256>& identity) {
    // 5 seconds for the reset, then 2 for the INQUIRY; the 2 stays in the shared state after the
    // call, so later commands use it until it is set again.
    state_.commandTimeout = 5.0F;
    if (!ResetDevice(base, driveSelect)) return false;
    state_.commandTimeout = 2.0F;
    // INQUIRY with allocation length 0x60.
    const PacketCommand inquiry{0x12, 0, 0, 0, 0x60};
    std::array<std::uint8_t, 0x60> reply{};
    PortCommandStatus probeStatus;
    if (SendPacket(base, driveSelect, inquiry, probeStatus, reply.size(), reply.data(), 0x60, PacketDirection::In)) {
        constexpr std::size_t kIdentityLength = 28;  // vendor, product and revision
        // INQUIRY data puts the vendor at byte 8, the product at 16 and the revision at 32; all 28
        // bytes are copied untrimmed.
        std::memcpy(identity.data(), reply.data() + 8, kIdentityLength);
        identity[kIdentityLength] = '\0';
    } else if (probeStatus.timedOut) {
        std::memcpy(identity.data(), kAbnormalDeviceIdentity, sizeof kAbnormalDeviceIdentity);
    }
    // True even when the INQUIRY failed, because a unit that answered the reset counts as found.
    return true;
}

bool PortAtapi::TestUnitReady() {
    // An all-zero packet is TEST UNIT READY, with no data phase.
    return SendPacket(state_.basePort, state_.driveSelect, PacketCommand{}, state_.current, 0, nullptr, 0,
                      PacketDirection::None);
}

bool PortAtapi::WaitUnitReady(double limitSeconds, std::uint32_t pauseMilliseconds) {
    if (!(limitSeconds > 0.0)) limitSeconds = kUnboundedReadinessLimit;
    PortStopwatch watch(clock_);
    for (;;) {
        const bool ready = TestUnitReady();
        const PortCommandStatus& status = state_.current;
        // Retries only on sense 2/04 or key 6; any other outcome, success or another error,
        // returns at once.
        const bool becomingReady = status.senseKey == 0x02 && status.additionalSenseCode == 0x04;
        if (!becomingReady && status.senseKey != 0x06) return ready;
        // The limit is checked after each try, so at least one try runs, and the pause follows the
        // check.
        if (watch.Seconds() >= limitSeconds) return false;
        atapi::HiTimer(clock_).WaitMilliseconds(pauseMilliseconds);
    }
}

bool PortAtapi::UnlockLowLevelFlash() {
    // Opcode 0xDF with 0x0D in byte 2 and the product data's guard value in byte 5; no data phase.
    const PacketCommand unlock{0xDF, 0, 0x0D, 0, 0, atapi::product_data::kLowLevelUnlockGuard};
    return SendPacket(state_.basePort, state_.driveSelect, unlock, state_.current, 0, nullptr, 0,
                      PacketDirection::None);
}

}  // namespace lowlevel
