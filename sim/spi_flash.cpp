/*
 * Models a serial flash chip whose single entry point, Transact, takes one chip-select cycle: it
 * presets the reply to 0xFF, settles finished operations, and dispatches on the opcode to read,
 * status, erase or program handlers. Busy time is not stored as a bit: StartBusy sets a deadline
 * on the injected clock, and Busy compares it with Now. The write-enable latch drops lazily, in
 * Settle, on the first command or status read after the deadline has passed. Programming ANDs
 * bytes into the array and erasing fills it with 0xFF. The 0x50 status-write enable and AAI mode
 * are flags that carry over from one command to the next.
 */
#include "sim/spi_flash.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace sim {
namespace {

constexpr std::uint8_t kWriteStatus = 0x01;
constexpr std::uint8_t kProgram = 0x02;
constexpr std::uint8_t kRead = 0x03;
constexpr std::uint8_t kWriteDisable = 0x04;
constexpr std::uint8_t kReadStatus = 0x05;
constexpr std::uint8_t kWriteEnable = 0x06;
constexpr std::uint8_t kFastRead = 0x0B;
constexpr std::uint8_t kEnableWriteStatus = 0x50;
// This lock bit is always writable, in addition to the configured protection bits.
constexpr std::uint8_t kStatusRegisterWriteDisable = 0x80;  // the status register's own lock bit

constexpr std::size_t kAddressEnd = 4;  // opcode and three address bytes

bool Contains(const std::vector<std::uint8_t>& opcodes, std::uint8_t opcode) {
    return std::find(opcodes.begin(), opcodes.end(), opcode) != opcodes.end();
}

}  // namespace

// config_ is declared before contents_ and status_, so these initializers read the moved-in
// configuration; the array starts fully erased.
SpiFlash::SpiFlash(SpiFlashConfig config, os::Clock& clock)
    : config_(std::move(config)), clock_(clock), contents_(config_.size, 0xFF), status_(config_.initialStatus) {}

double SpiFlash::Now() {
    std::int64_t count = 0;
    std::int64_t frequency = 0;
    // With a counter of 3,000,000 at 1,000,000 per second, Now is 3.0 s; if the frequency is
    // unavailable or zero, or the counter fails, the millisecond tick count is used instead.
    if (clock_.Frequency(frequency) && frequency > 0 && clock_.Counter(count)) {
        return static_cast<double>(count) / static_cast<double>(frequency);
    }
    return clock_.TickCount() / 1000.0;
}

void SpiFlash::Settle() {
    if (dropLatchWhenDone_ && !Busy()) {
        status_ &= static_cast<std::uint8_t>(~kWriteEnableLatch);
        dropLatchWhenDone_ = false;
    }
}

void SpiFlash::StartBusy(double seconds) {
    // The deadline is counted from now, not from any earlier deadline, while busySeconds_ keeps
    // adding up every operation's time.
    busySeconds_ += seconds;
    busyUntil_ = Now() + seconds;
    dropLatchWhenDone_ = true;
}

std::uint8_t SpiFlash::Status() {
    Settle();
    std::uint8_t status = status_;
    // The busy and AAI bits are computed on each read and never stored in status_.
    if (Busy()) status |= kBusy;
    if (aaiActive_) status |= kAaiMode;
    return status;
}

void SpiFlash::Transact(std::span<const std::uint8_t> out, std::span<std::uint8_t> in) {
    // Presetting the reply makes every early return, and every unknown opcode, read as 0xFF; an
    // empty cycle is not even counted.
    std::fill(in.begin(), in.end(), std::uint8_t{0xFF});
    if (out.empty()) return;
    ++counters_.commands;
    Settle();
    const std::uint8_t opcode = out[0];
    if (opcode == kReadStatus) {
        // The status register is clocked out over and over while the master keeps reading.
        std::fill(in.begin(), in.end(), Status());
        return;
    }
    // The status read is handled above, so it is the only command that works while the chip is
    // busy.
    if (Busy()) {
        ++counters_.ignoredWhileBusy;
        return;
    }
    // The 0x50 enable applies only to the next command accepted after it; status reads and
    // commands ignored while busy do not consume it.
    const bool statusWriteEnabled = std::exchange(statusWriteEnabled_, false);
    if (aaiActive_) {
        // Auto-address-increment programming accepts only its own command and its end.
        if (Contains(config_.aaiOpcodes, opcode)) {
            ProgramAai(out);
        } else if (opcode == kWriteDisable) {
            aaiActive_ = false;
            status_ &= static_cast<std::uint8_t>(~kWriteEnableLatch);
        }
        return;
    }
    switch (opcode) {
        case kWriteEnable:
            status_ |= kWriteEnableLatch;
            return;
        case kWriteDisable:
            status_ &= static_cast<std::uint8_t>(~kWriteEnableLatch);
            return;
        case kEnableWriteStatus:
            statusWriteEnabled_ = config_.enableWriteStatusOpcode;
            return;
        case kWriteStatus:
            // The latch is not cleared directly here; the status write's busy period drops it once
            // done.
            if (statusWriteEnabled || (status_ & kWriteEnableLatch) != 0) WriteStatusRegister(out);
            return;
        case kRead:
            ReadArray(out, in, 0);
            return;
        case kFastRead:
            ReadArray(out, in, 1);
            return;
        case kProgram:
            if (config_.pageProgram) {
                ProgramPage(out);
            } else {
                ProgramByte(out);
            }
            return;
        default:
            break;
    }
    // Opcodes in the switch take precedence; the configured AAI, erase and ID lists are then
    // searched in that order, and the first match wins.
    if (Contains(config_.aaiOpcodes, opcode)) {
        ProgramAai(out);
        return;
    }
    for (const SpiEraseOpcode& erase : config_.erases) {
        if (erase.opcode == opcode) {
            Erase(erase, out);
            return;
        }
    }
    for (const SpiIdReply& id : config_.ids) {
        if (id.opcode == opcode) {
            ClockOut(out, in, id.addressBytes, id.answer);
            return;
        }
    }
}

// The chip starts driving its answer after the opcode and `skip` more bytes; what it drives while
// the master is still sending is lost, since the controller clocks in only after it has sent.
void SpiFlash::ClockOut(std::span<const std::uint8_t> out, std::span<std::uint8_t> in, std::size_t skip,
                        std::span<const std::uint8_t> stream) {
    if (stream.empty()) return;
    // For a 0x90 reply {maker, device} with three skipped bytes, a master sending only the opcode
    // and reading five bytes gets 0xFF, 0xFF, 0xFF, maker, device.
    for (std::size_t i = 0; i < in.size(); ++i) {
        const std::size_t position = out.size() + i;
        if (position < 1 + skip) continue;
        const std::size_t index = position - 1 - skip;
        in[i] = stream[index % stream.size()];
    }
}

std::uint32_t SpiFlash::Address(std::span<const std::uint8_t> out) const {
    // Address bytes the master did not send are clocked while it reads, with the line held low.
    std::uint32_t address = 0;
    // The three address bytes are big-endian: {0x03, 0x12, 0x34, 0x56} gives 0x123456, which wraps
    // to 0x023456 on a 1 MiB chip.
    for (std::size_t i = 1; i < kAddressEnd; ++i) address = (address << 8) | (i < out.size() ? out[i] : 0u);
    return config_.size == 0 ? 0 : address % config_.size;
}

void SpiFlash::ReadArray(std::span<const std::uint8_t> out, std::span<std::uint8_t> in, std::size_t dummyBytes) {
    if (contents_.empty()) return;
    const std::uint32_t address = Address(out);
    for (std::size_t i = 0; i < in.size(); ++i) {
        const std::size_t position = out.size() + i;
        // Data begins at cycle position 4 plus the dummy bytes; each following byte comes from the
        // next address, wrapping at the array's end.
        if (position < kAddressEnd + dummyBytes) continue;
        in[i] = contents_[(address + position - kAddressEnd - dummyBytes) % contents_.size()];
    }
    // A marginal cell or a noisy line: the first data byte of the read arrives altered.
    const std::size_t firstData = kAddressEnd + dummyBytes;
    // The altered byte is the first data byte's index in `in`, or `in[0]` when the master sent
    // past it; a corrupt-read fault is spent only if that byte was actually read.
    const std::size_t altered = firstData > out.size() ? firstData - out.size() : 0;
    if (faults_.corruptReads > 0 && altered < in.size()) {
        --faults_.corruptReads;
        in[altered] ^= 0x01;
    }
}

void SpiFlash::WriteStatusRegister(std::span<const std::uint8_t> out) {
    if (out.size() < 2) return;
    const std::uint8_t writable = config_.protectionMask | kStatusRegisterWriteDisable;
    // With status 0x02 and mask 0x1C, writing 0xFF sets the writable bits 0x9C and keeps the
    // latch, giving 0x9E.
    status_ = static_cast<std::uint8_t>((status_ & ~writable) | (out[1] & writable));
    ++counters_.statusWrites;
    StartBusy(config_.timing.writeStatusSeconds);
}

// Without the latch the command is dropped silently; with any protection bit set it is counted as
// refused and the latch is cleared as well.
bool SpiFlash::ProgramAllowed() {
    if ((status_ & kWriteEnableLatch) == 0) return false;
    if ((status_ & config_.protectionMask) != 0) {
        ++counters_.refusedProtected;
        status_ &= static_cast<std::uint8_t>(~kWriteEnableLatch);
        return false;
    }
    return true;
}

void SpiFlash::ProgramAt(std::uint32_t address, std::uint8_t value) {
    if (contents_.empty()) return;
    address %= static_cast<std::uint32_t>(contents_.size());
    if (faults_.stuckAddress == address) return;
    // AND can only clear bits: 0xF0 programmed with 0x3C becomes 0x30.
    contents_[address] &= value;
}

void SpiFlash::Erase(const SpiEraseOpcode& erase, std::span<const std::uint8_t> out) {
    const bool wholeChip = erase.size == 0;
    if (!wholeChip && out.size() < kAddressEnd) return;
    if (!ProgramAllowed()) return;
    if (faults_.eraseNeverFinishes) {
        // The array is left unchanged, and since no latch drop is scheduled, the latch stays set
        // while the chip remains busy.
        busyUntil_ = std::numeric_limits<double>::infinity();
        return;
    }
    std::uint32_t start = 0;
    std::uint32_t length = config_.size;
    double seconds = config_.timing.chipEraseSeconds;
    if (wholeChip) {
        ++counters_.chipErases;
    } else {
        length = std::min(erase.size, config_.size);
        // The start is aligned down to the erase size: address 0x12345 with a 4 KiB erase starts
        // at 0x12000; the fill below is clipped at the array's end.
        start = Address(out) / length * length;
        seconds = length <= 4 * 1024 ? config_.timing.sectorEraseSeconds : config_.timing.blockEraseSeconds;
        ++counters_.erases;
    }
    std::fill_n(contents_.begin() + start, std::min(length, config_.size - start), std::uint8_t{0xFF});
    StartBusy(seconds);
}

void SpiFlash::ProgramPage(std::span<const std::uint8_t> out) {
    if (out.size() <= kAddressEnd || !ProgramAllowed()) return;
    std::span<const std::uint8_t> data = out.subspan(kAddressEnd);
    // Of more than a page of data only the last page's worth is kept.
    if (data.size() > kPageSize) data = data.subspan(data.size() - kPageSize);
    const std::uint32_t address = Address(out);
    // Writes wrap within the page: 32 bytes at 0x1F0 fill 0x1F0 to 0x1FF, then 0x100 to 0x10F.
    const std::uint32_t page = address & ~(kPageSize - 1);
    for (std::size_t i = 0; i < data.size(); ++i) {
        ProgramAt(page + static_cast<std::uint32_t>((address + i) % kPageSize), data[i]);
    }
    ++counters_.programs;
    StartBusy(config_.timing.pageProgramSeconds);
}

void SpiFlash::ProgramByte(std::span<const std::uint8_t> out) {
    if (out.size() <= kAddressEnd || !ProgramAllowed()) return;
    // Only the first data byte is programmed; any further bytes are ignored.
    ProgramAt(Address(out), out[kAddressEnd]);
    ++counters_.programs;
    StartBusy(config_.timing.byteProgramSeconds);
}

// The first command carries the address and the first data; each following one only data, for
// the next addresses. A command with too few data bytes is not executed.
void SpiFlash::ProgramAai(std::span<const std::uint8_t> out) {
    // With two bytes per command, {0xAD, 0, 0, 0x10, a, b} programs 0x10 and 0x11, and a following
    // {0xAD, c, d} programs 0x12 and 0x13; later commands do not recheck protection or the latch.
    std::size_t dataAt = 1;
    if (!aaiActive_) {
        if (out.size() < kAddressEnd + std::size_t{config_.aaiBytes} || !ProgramAllowed()) return;
        aaiAddress_ = Address(out);
        dataAt = kAddressEnd;
    } else if (out.size() < 1 + std::size_t{config_.aaiBytes}) {
        return;
    }
    for (std::size_t i = 0; i < config_.aaiBytes; ++i) ProgramAt(aaiAddress_ + static_cast<std::uint32_t>(i), out[dataAt + i]);
    aaiAddress_ += config_.aaiBytes;
    aaiActive_ = true;
    ++counters_.programs;
    StartBusy(config_.timing.byteProgramSeconds);
    // The latch stays set for the whole AAI sequence; only its end drops it.
    dropLatchWhenDone_ = false;
}

}  // namespace sim
