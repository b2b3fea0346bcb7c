/*
 * Simulates an IDE unit on the clock it shares. An ATA disk aborts every command, reset included,
 * while the packet unit runs PACKET and can enter the controller's flash mode. Data-register
 * accesses drive a phase machine: AwaitPacket collects 12 CDB bytes, Execute builds a Reply, then
 * DataIn or DataOut phases sized by the byte count limit run until Finish sets status and sense.
 * Each step sets a busy deadline through BusyFor, and while Busy() holds, status shows BSY and
 * commands and data are ignored. Configured faults hang the unit, stall INQUIRY or refuse flash
 * mode.
 */
#include "sim/ide_unit.h"

#include <algorithm>
#include <cmath>

#include "sim/drive_constants.h"

namespace sim {

namespace {

constexpr std::uint8_t kBsy = 0x80;
constexpr std::uint8_t kDrdy = 0x40;
constexpr std::uint8_t kDsc = 0x10;
constexpr std::uint8_t kDrq = 0x08;
constexpr std::uint8_t kErr = 0x01;
constexpr std::uint8_t kAbortedCommand = 0x04;  // error register: ABRT

// Interrupt reason (sector count register) of the PACKET protocol.
constexpr std::uint8_t kReasonCommand = 0x01;  // C/D
constexpr std::uint8_t kReasonToHost = 0x02;   // I/O

constexpr std::uint8_t kDeviceReset = 0x08;
constexpr std::uint8_t kPacket = 0xA0;
constexpr std::uint8_t kFlashModeRequest = 0x80;
constexpr std::uint8_t kFlashModeKey = 0x2A;  // LBA low of the flash-mode request
constexpr std::uint8_t kFlashModeLeave = 0x81;

std::uint32_t Bytes24(const std::array<std::uint8_t, 12>& cdb, std::size_t at) {
    return static_cast<std::uint32_t>((cdb[at] << 16) | (cdb[at + 1] << 8) | cdb[at + 2]);
}

}  // namespace

IdeUnit::IdeUnit(IdeUnitConfig config, FakeClock& clock)
    : config_(std::move(config)), clock_(clock), attentionPending_(config_.unitAttention),
      notReadyLeft_(config_.notReadyCommands) {
    // A hang count of 0 hangs the unit from the start; an unset count never hangs it.
    if (config_.hangAfterCommands == 0u) phase_ = Phase::Hung;
}

// Clock seconds in whole nanoseconds, the unit of busyUntil_.
std::int64_t IdeUnit::Now() const { return std::llround(clock_.Seconds() * 1e9); }

void IdeUnit::BusyFor(std::uint32_t microseconds, std::uint32_t extraNs) {
    busyUntil_ = Now() + static_cast<std::int64_t>(microseconds) * 1000 + extraNs;
}

bool IdeUnit::CountCommand() {
    ++commands_;
    // The count is raised before the check, so with a limit of 2 the third counted command hangs
    // the unit and is dropped.
    if (config_.hangAfterCommands && commands_ > *config_.hangAfterCommands) phase_ = Phase::Hung;
    return phase_ == Phase::Hung;
}

std::uint8_t IdeUnit::ReadStatus() {
    // waitingForever_ is cleared only by Reset.
    if (phase_ == Phase::Hung || waitingForever_) return kBsy;
    if (Busy()) return static_cast<std::uint8_t>(kBsy | (drqWhileBusy_ ? kDrq : 0));
    // The first status read after a busy period clears the reset-time DRQ and the register hiding.
    // In flash mode, the controller's ready status replaces status_.
    drqWhileBusy_ = false;
    hideRegisters_ = false;
    if (flash_) return flash_->ReadyStatus();
    return status_;
}

std::uint8_t IdeUnit::ReadRegister(int index) {
    if (index == 7) return ReadStatus();
    if (index < 1 || index > 6) return 0;
    if (phase_ == Phase::Hung) return 0;
    // Only Reset sets the hiding, for units configured without signatureWhileBusy.
    if (hideRegisters_ && Busy()) return 0;
    if (flash_ && index <= 5) return flash_->ReadRegister(index);
    return registers_[static_cast<std::size_t>(index)];
}

void IdeUnit::WriteRegister(int index, std::uint8_t value) {
    if (index < 1 || index > 6) return;
    registers_[static_cast<std::size_t>(index)] = value;
    // In flash mode the write also reaches the controller, where it may latch the buffer address.
    if (flash_ && index <= 5) flash_->WriteRegister(index, value);
}

void IdeUnit::WriteCommand(std::uint8_t command) {
    if (phase_ == Phase::Hung) {
        if (command == kDeviceReset) ++resets_;  // heard, and of no help
        return;
    }
    if (command == kDeviceReset) {
        // DEVICE RESET is checked before the busy test, so the packet unit resets even while busy.
        if (config_.kind == IdeUnitConfig::Kind::AtaDisk) {
            Abort();
        } else {
            Reset();
        }
        return;
    }
    if (waitingForever_ || Busy()) return;
    if (flash_) {
        FlashModeCommandWritten(command);
        return;
    }
    if (config_.kind == IdeUnitConfig::Kind::AtaDisk) {
        Abort();
    } else if (command == kPacket) {
        StartPacket();
    } else if (command == kFlashModeRequest && registers_[3] == kFlashModeKey) {
        RequestFlashMode();
    } else {
        Abort();
    }
}

void IdeUnit::Abort() {
    phase_ = Phase::Idle;
    status_ = kDrdy | kErr;
    registers_[1] = kAbortedCommand;
}

void IdeUnit::Reset() {
    ++resets_;
    flash_.reset();
    waitingForever_ = false;
    phase_ = Phase::Idle;
    // The ATAPI signature: sector count and LBA low 1, byte count 0xEB14; DRDY stays clear.
    registers_[1] = 0x01;
    registers_[2] = 0x01;
    registers_[3] = 0x01;
    registers_[4] = 0x14;
    registers_[5] = 0xEB;
    status_ = 0x00;
    drqWhileBusy_ = config_.drqDuringReset;
    hideRegisters_ = !config_.signatureWhileBusy;
    BusyFor(config_.timing.resetUs);
}

void IdeUnit::StartPacket() {
    if (CountCommand()) return;
    // The byte count limit is taken at PACKET time and bounds every data phase of this command.
    byteCountLimit_ = static_cast<std::uint16_t>(registers_[4] | (registers_[5] << 8));
    packet_.clear();
    phase_ = Phase::AwaitPacket;
    registers_[2] = kReasonCommand;
    status_ = kDrdy | kDsc | kDrq;
    BusyFor(config_.timing.packetAcceptUs);
}

void IdeUnit::WriteData(std::uint16_t word) {
    if (phase_ == Phase::Hung || waitingForever_ || Busy()) return;
    if (phase_ == Phase::AwaitPacket) {
        packet_.push_back(static_cast<std::uint8_t>(word));
        packet_.push_back(static_cast<std::uint8_t>(word >> 8));
        if (packet_.size() >= cdb_.size()) {
            std::copy_n(packet_.begin(), cdb_.size(), cdb_.begin());
            RunCommand();
        }
    } else if (phase_ == Phase::DataOut) {
        // Bytes past dataOutLength are dropped, so an odd length keeps only the low byte of the
        // last word.
        for (int shift : {0, 8})
            if (received_.size() < reply_.dataOutLength) received_.push_back(static_cast<std::uint8_t>(word >> shift));
        position_ += 2;
        phaseLeft_ = phaseLeft_ > 2 ? phaseLeft_ - 2 : 0;
        if (phaseLeft_ == 0) NextPhase();
    }
}

std::uint16_t IdeUnit::ReadData() {
    if (phase_ != Phase::DataIn || waitingForever_ || Busy()) return 0xFFFF;
    const auto& data = reply_.dataIn;
    // Reads past the end of dataIn return zero bytes.
    const std::uint8_t low = position_ < data.size() ? data[position_] : 0;
    const std::uint8_t high = position_ + 1 < data.size() ? data[position_ + 1] : 0;
    position_ += 2;
    phaseLeft_ = phaseLeft_ > 2 ? phaseLeft_ - 2 : 0;
    if (phaseLeft_ == 0) NextPhase();
    return static_cast<std::uint16_t>(low | (high << 8));
}

void IdeUnit::RunCommand() {
    ++packets_;
    reply_ = Execute(cdb_);
    position_ = 0;
    received_.clear();
    // With no data either way, the phase is Idle, and NextPhase finishes at once because its total
    // is 0.
    phase_ = !reply_.dataIn.empty() ? Phase::DataIn : (reply_.dataOutLength > 0 ? Phase::DataOut : Phase::Idle);
    NextPhase();
    // Called after NextPhase, so the command time replaces that phase's busy time.
    BusyFor(config_.timing.commandUs);
}

void IdeUnit::NextPhase() {
    const std::size_t total = phase_ == Phase::DataIn ? reply_.dataIn.size()
                              : phase_ == Phase::DataOut ? reply_.dataOutLength
                                                         : 0;
    if (position_ >= total) {
        Finish();
        return;
    }
    // A limit of 0 lets the unit choose; an odd limit is taken down to a whole word.
    const std::uint32_t limit = byteCountLimit_ == 0 ? 0xFFFE : (byteCountLimit_ & 0xFFFEu);
    std::uint32_t count = static_cast<std::uint32_t>(std::min<std::size_t>(total - position_, limit));
    count = std::min<std::uint32_t>(count, config_.phaseBytes);
    // For example, 2048 bytes left, limit 0x0801 (taken as 0x0800) and phaseBytes 512 give 512. An
    // odd count is padded to a whole word in phaseLeft_, but the registers report the odd count.
    phaseLeft_ = count + (count & 1);
    registers_[4] = static_cast<std::uint8_t>(count);
    registers_[5] = static_cast<std::uint8_t>(count >> 8);
    registers_[2] = phase_ == Phase::DataIn ? kReasonToHost : 0;
    status_ = kDrdy | kDsc | kDrq;
    BusyFor(config_.timing.phaseUs);
}

void IdeUnit::Finish() {
    // Only a finished WRITE BUFFER replaces the buffer memory, and only with the bytes actually
    // received.
    if (phase_ == Phase::DataOut && cdb_[0] == 0x3B) bufferMemory_ = received_;
    phase_ = Phase::Idle;
    registers_[2] = kReasonCommand | kReasonToHost;
    if (reply_.good) {
        status_ = kDrdy | kDsc;
        registers_[1] = 0;
        senseKey_ = asc_ = ascq_ = 0;
    } else {
        status_ = kDrdy | kDsc | kErr;
        // The sense key goes in the upper four bits of the error register.
        registers_[1] = static_cast<std::uint8_t>(reply_.senseKey << 4);
        senseKey_ = reply_.senseKey;
        asc_ = reply_.asc;
        ascq_ = reply_.ascq;
    }
}

IdeUnit::Reply IdeUnit::Check(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq) {
    Reply reply;
    reply.good = false;
    reply.senseKey = key;
    reply.asc = asc;
    reply.ascq = ascq;
    return reply;
}

IdeUnit::Reply IdeUnit::Execute(const std::array<std::uint8_t, 12>& cdb) {
    const std::uint8_t operation = cdb[0];
    // A unit attention fails the first command other than REQUEST SENSE or INQUIRY, then clears.
    if (attentionPending_ && operation != 0x03 && operation != 0x12) {
        attentionPending_ = false;
        return Check(0x06, 0x29, 0x00);  // power on or reset occurred
    }
    Reply reply;
    switch (operation) {
        case 0x00:  // TEST UNIT READY
            if (notReadyLeft_ > 0) {
                --notReadyLeft_;
                return Check(0x02, 0x04, 0x01);  // becoming ready
            }
            return reply;
        case 0x03: {  // REQUEST SENSE
            std::vector<std::uint8_t> sense(18, 0);
            sense[0] = 0x70;
            sense[2] = senseKey_;
            sense[7] = 10;
            sense[12] = asc_;
            sense[13] = ascq_;
            // The allocation length in byte 4 trims the sense data, so 0 returns none.
            sense.resize(std::min<std::size_t>(sense.size(), cdb[4]));
            reply.dataIn = std::move(sense);
            return reply;
        }
        case 0x12: {  // INQUIRY
            if (config_.inquiryNeverAnswers) {
                // Finish still completes the command, but status stays BSY from here on.
                waitingForever_ = true;
                return reply;
            }
            const std::size_t length = std::min<std::size_t>(config_.identity.inquiry.size(), (cdb[3] << 8) | cdb[4]);
            reply.dataIn.assign(config_.identity.inquiry.begin(),
                                config_.identity.inquiry.begin() + static_cast<std::ptrdiff_t>(length));
            return reply;
        }
        case 0xDF:  // the vendor's low-level unlock (byte 2 = 0x0D, guard in byte 5)
            if (cdb[2] != 0x0D || cdb[5] != drive_constants::kLowLevelUnlockGuard) return Check(0x05, 0x24, 0x00);
            unlocked_ = true;
            return reply;
        case 0x3B:  // WRITE BUFFER: the data goes to the unit's buffer memory
            reply.dataOutLength = Bytes24(cdb, 6);
            return reply;
        case 0x3C: {  // READ BUFFER: the buffer memory, padded with zeros to the allocation length
            reply.dataIn = bufferMemory_;
            // The data is cut or zero-padded to the allocation length in bytes 6 to 8.
            reply.dataIn.resize(Bytes24(cdb, 6), 0);
            return reply;
        }
        default: return Check(0x05, 0x20, 0x00);  // invalid command operation code
    }
}

void IdeUnit::RequestFlashMode() {
    ++flashModeRequests_;
    if (CountCommand()) return;
    // With 3 entry tries, the first two requests abort and the third enters flash mode.
    if (config_.neverEntersFlashMode || (config_.flashModeNeedsUnlock && !unlocked_) ||
        flashModeRequests_ < config_.flashModeEntryTries) {
        Abort();
        return;
    }
    // Each entry builds a new controller, so registers, buffer and lengths start at zero.
    flash_ = std::make_unique<FlashModeController>(config_.flashModeStatus, spi_);
    BusyFor(config_.timing.flashModeEntryUs);
}

void IdeUnit::FlashModeCommandWritten(std::uint8_t command) {
    // Leaving is not counted toward the hang limit.
    if (command == kFlashModeLeave) {
        flash_.reset();
        ++flashModeLeaves_;
        status_ = kDrdy | kDsc;
        return;
    }
    if (CountCommand()) return;
    std::uint32_t clocked = 0;
    // Unknown commands leave the busy deadline untouched.
    if (!flash_->Execute(command, clocked)) return;
    if (command == static_cast<std::uint8_t>(FlashModeCommand::Run)) {
        // A run adds spiByteNs for each clocked byte: 4 bytes at 100 ns add 400 ns.
        BusyFor(config_.timing.transactionUs, clocked * config_.timing.spiByteNs);
    } else {
        BusyFor(config_.timing.flashCommandUs);
    }
}

}  // namespace sim
