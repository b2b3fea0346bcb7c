/*
 * Models the drive's command path. Execute takes the drive's lock, records the command, asks the
 * fault plan what to do with it and advances the clock. It then either fakes the outcome or hands
 * a possibly altered copy of the data phase to Dispatch, which routes by operation code to the
 * command groups built on DriveCore. Sense from every command except REQUEST SENSE is kept for the
 * next REQUEST SENSE, and a reboot a command requests runs after that command completes. The
 * accessors take the same lock, so they never see a command half done.
 */
#include "sim/mtk_drive.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace sim {
namespace {

// Orders the commands of all drives among each other, for tests that ask which came first.
std::atomic<std::uint64_t> commandsArrived{0};

}  // namespace

MtkDrive::MtkDrive(DriveConfig config, FakeClock& clock)
    : core_(std::move(config), clock),
      medium_(core_),
      buffer_(core_),
      vendor_(core_),
      downloads_(core_),
      flashModes_(core_),
      faults_(core_.config().faults) {}

os::PassThroughResult MtkDrive::Execute(const os::PassThroughRequest& request) {
    // On scheduled time a command's duration is a wait of the sending thread, taken with the
    // drive held; another thread of the run that finds the drive busy waits on the clock for it,
    // since blocking here would keep the holder from ever getting its turn back.
    std::unique_lock lock(mutex_, std::defer_lock);
    if (core_.clock().TakesTurns()) {
        while (!lock.try_lock()) core_.clock().Sleep(1);
    } else {
        lock.lock();
    }
    os::PassThroughResult result;
    // A drive that has left the bus answers nothing until PowerCycle: the command is neither
    // counted nor recorded, and no time passes.
    if (!onBus_) {
        result.systemError = kErrorDeviceNotConnected;
        return result;
    }
    // Every arrival is counted per opcode, even past the record's cap; only the first
    // kCommandsRecorded get a detailed entry, whose order is shared across all drives and starts
    // at 1.
    ++core_.record().commandsByOpcode[request.cdb[0]];
    const std::size_t received = core_.record().commands.size();
    if (received < kCommandsRecorded) {
        core_.record().commands.push_back(
            {.cdb = request.cdb, .order = commandsArrived.fetch_add(1) + 1, .atSeconds = core_.clock().Seconds()});
    }
    const FaultPlan::Action action = faults_.Next(request.cdb);
    core_.clock().Advance(core_.config().latencySeconds);
    // A timeout costs the request's whole timeout on top of the latency, and the command never
    // reaches the command groups; the totals let tests check how long a host waited.
    if (action == FaultPlan::Action::TimeOut) {
        core_.clock().Advance(request.timeoutSeconds);
        ++core_.record().timeouts;
        core_.record().timeoutSeconds += request.timeoutSeconds;
        result.systemError = os::kErrorSemTimeout;
        core_.Refuse(sense::kNone, "command timed out (fault)");
        return result;
    }

    if (action == FaultPlan::Action::Vanish) {
        onBus_ = false;
        result.systemError = kErrorDeviceNotConnected;
        return result;
    }
    // A lie reports the call as succeeded with the full length moved without running the command,
    // so a write is lost and a read buffer stays as it was.
    if (action == FaultPlan::Action::Lie) {
        result.callSucceeded = true;
        result.transferred = request.length;
        return result;
    }

    // The quiet data faults work on a copy of the data phase: a write that arrives altered, a
    // read of which only the first half reaches the host.
    const bool dataOut = request.direction == os::DataDirection::DataOut && request.buffer != nullptr;
    const bool dataIn = request.direction == os::DataDirection::DataIn && request.buffer != nullptr;
    const bool alteredWrite = dataOut && (action == FaultPlan::Action::Partial || action == FaultPlan::Action::Flip);
    const bool shortRead = dataIn && action == FaultPlan::Action::Short;
    std::vector<std::uint8_t> data;
    std::uint8_t* buffer = request.buffer;
    // For a 10-byte write, Partial zeroes bytes 5 to 9 of the copy and Flip toggles bit 4 of byte
    // 5; the host's write buffer itself is never changed. For a short read the command fills the
    // copy instead.
    if (alteredWrite || shortRead) {
        data.assign(request.buffer, request.buffer + request.length);
        buffer = data.data();
        if (action == FaultPlan::Action::Partial)
            std::fill(data.begin() + static_cast<std::ptrdiff_t>(request.length / 2), data.end(), 0);
        if (action == FaultPlan::Action::Flip && !data.empty()) data[data.size() / 2] ^= 0x10;
    }
    const Command command(request.cdb, request.direction, buffer, request.length);
    // A Fail fault answers with the configured sense and never runs the command.
    const Completion done = action == FaultPlan::Action::Fail
                                ? core_.Refuse(core_.config().faults.failSense, "command failed (fault)")
                                : Dispatch(command);
    // REQUEST SENSE is left out so that the kNone it stores in lastSense_ stays, rather than being
    // replaced by its own completion.
    if (request.cdb[0] != 0x03) lastSense_ = done.sense;
    if (received < kCommandsRecorded) {
        // Status 2 is CHECK CONDITION; only then is a sense key kept in the record.
        core_.record().commands[received].good = done.status == 0;
        core_.record().commands[received].senseKey = done.status == 2 ? done.sense.key : 0;
    }

    // The reboot runs under the lock after this command's completion is fixed, so the requesting
    // command still gets its answer; with dropAfterCommit the drive also leaves the bus until
    // PowerCycle.
    if (core_.TakeRebootRequest()) {
        RebootNow();
        if (core_.config().faults.dropAfterCommit) onBus_ = false;
    }

    result.callSucceeded = true;
    result.scsiStatus = done.status;
    result.transferred = done.transferred;
    // Only the first half reaches the host: a 10-byte read that transferred 10 copies bytes 0 to 4
    // back and reports 5.
    if (shortRead) {
        const std::uint32_t arrived = std::min(done.transferred, request.length / 2);
        std::copy(data.begin(), data.begin() + arrived, request.buffer);
        result.transferred = arrived;
    }
    // A partial write reports at most half its length moved, although the command group saw the
    // whole zero-padded copy.
    if (alteredWrite && action == FaultPlan::Action::Partial)
        result.transferred = std::min(done.transferred, request.length / 2);
    // Fixed-format sense (response code 0x70, additional length 10) is built only on CHECK
    // CONDITION, with key, ASC and ASCQ in bytes 2, 12 and 13.
    if (done.status == 2) {
        result.sense[0] = 0x70;
        result.sense[2] = done.sense.key;
        result.sense[7] = 10;
        result.sense[12] = done.sense.asc;
        result.sense[13] = done.sense.ascq;
    }
    return result;
}

// INQUIRY and REQUEST SENSE are answered before the booting and unit-attention checks, so a host
// can identify the drive and read sense at any time. A pending unit attention fails one other
// command, which is not carried out, while unitAttentionForever fails every such command; GET
// CONFIGURATION and GET EVENT STATUS pass by it.
Completion MtkDrive::Dispatch(const Command& command) {
    const std::uint8_t opcode = command[0];
    if (opcode == 0x12) return Inquiry(command);
    if (opcode == 0x03) return RequestSense(command);
    if (core_.Booting()) return Completion::Check(sense::kBecomingReady);
    const bool reportsAttention = opcode != 0x46 && opcode != 0x4A;  // GET CONFIGURATION, GET EVENT STATUS
    if (reportsAttention && (core_.unitAttention() || core_.config().faults.unitAttentionForever)) {
        core_.ClearUnitAttention();
        return Completion::Check(sense::kPowerOnReset);
    }
    switch (opcode) {
        case 0x00:
        case 0x1B:
        case 0x1E:
        case 0x46:
        case 0x4A:
        case 0x51:
        case 0x5A:
        case 0x5B: return medium_.Execute(command);
        case 0x3B:
        case 0x3C: return buffer_.Execute(command);
        case 0xDF:
        case 0xF3: return vendor_.Execute(command);
        case 0xF0:
        case 0xF2:
        case 0xFA:
        case 0xFD: return downloads_.Execute(command);
        case 0xCB:
        case 0xCC: return flashModes_.Execute(command);
        default: return core_.Refuse(sense::kInvalidOpcode, "unknown operation code");
    }
}

Completion MtkDrive::Inquiry(const Command& command) {
    // Bits 0 and 1 of byte 1 ask for vital product data or command support pages, which this drive
    // refuses.
    if ((command[1] & 0x03) != 0) return core_.Refuse(sense::kInvalidField, "INQUIRY: no vital product data pages");
    // The allocation length is taken from byte 4 alone.
    const std::uint32_t allocation = command[4];
    // Byte 5 equal to 0x40 selects the extended answer only when the config enables it; otherwise
    // the standard inquiry data goes back.
    if (command[5] == 0x40 && core_.config().extendedInquiry) return command.Reply(core_.ExtendedInquiry(), allocation);
    return command.Reply(core_.identity().inquiry, allocation);
}

Completion MtkDrive::RequestSense(const Command& command) {
    // Booting outranks a pending unit attention, which outranks the last command's sense; the
    // attention is cleared only when it is the one reported, while the last sense is always
    // cleared.
    Sense reported = lastSense_;
    if (core_.Booting()) {
        reported = sense::kBecomingReady;
    } else if (core_.unitAttention() || core_.config().faults.unitAttentionForever) {
        reported = sense::kPowerOnReset;
        core_.ClearUnitAttention();
    }
    lastSense_ = sense::kNone;
    std::array<std::uint8_t, 18> data{};
    data[0] = 0x70;
    data[2] = reported.key;
    data[7] = 10;
    data[12] = reported.asc;
    data[13] = reported.ascq;
    return command.Reply(data, command[4]);
}

// The core reboots first, then each command group drops its own state; whether the drive is on the
// bus is left as it is.
void MtkDrive::RebootNow() {
    core_.Reboot();
    medium_.Reset();
    buffer_.Reset();
    vendor_.Reset();
    downloads_.Reset();
    flashModes_.Reset();
}

bool MtkDrive::OnBus() const {
    std::lock_guard lock(mutex_);
    return onBus_;
}

void MtkDrive::SetTiming(double latencySeconds, double commitSeconds, double rebootSeconds) {
    std::lock_guard lock(mutex_);
    core_.config().latencySeconds = latencySeconds;
    core_.config().commitSeconds = commitSeconds;
    core_.config().rebootSeconds = rebootSeconds;
}

DriveIdentity MtkDrive::Identity() const {
    std::lock_guard lock(mutex_);
    return core_.identity();
}

std::vector<std::uint8_t> MtkDrive::Flash() const {
    std::lock_guard lock(mutex_);
    return core_.flash();
}

DriveRecord MtkDrive::Record() const {
    std::lock_guard lock(mutex_);
    return core_.record();
}

MediumState MtkDrive::Medium() const {
    std::lock_guard lock(mutex_);
    return medium_.state();
}

// Reads one byte at a time through the core, so a length of zero gives an empty vector.
std::vector<std::uint8_t> MtkDrive::Memory(std::uint32_t address, std::uint32_t length) const {
    std::lock_guard lock(mutex_);
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t i = 0; i < length; ++i) bytes.push_back(core_.ReadMemory(address + i));
    return bytes;
}

void MtkDrive::InsertDisc() {
    std::lock_guard lock(mutex_);
    medium_.InsertDisc();
}

void MtkDrive::RemoveDisc() {
    std::lock_guard lock(mutex_);
    medium_.RemoveDisc();
}

void MtkDrive::PushTray() {
    std::lock_guard lock(mutex_);
    medium_.PushTray();
}

void MtkDrive::PullTray() {
    std::lock_guard lock(mutex_);
    medium_.PullTray();
}

// Unlike a reboot that a command requests, a power cycle always brings the drive back on the bus.
void MtkDrive::PowerCycle() {
    std::lock_guard lock(mutex_);
    RebootNow();
    onBus_ = true;
}

}  // namespace sim
