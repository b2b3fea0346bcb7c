/*
 * Routes each port access to the IDE channel whose eight-port block holds the port, and from there
 * to the selected unit or, for shared register writes, to both units. Every access first charges
 * its modelled cost to the clock outside the bus lock. It then takes the lock, checks that the bus
 * is usable, counts and optionally records the access, and delivers it. The report walks the
 * channels in base order and describes the units that carry a serial flash of their own.
 */
#include "sim/port_bus.h"

#include <cstdio>

#include "sim/sha256.h"

namespace sim {

namespace {
constexpr int kDataRegister = 0;
constexpr int kDeviceRegister = 6;
constexpr int kCommandRegister = 7;
constexpr std::uint8_t kDeviceBit = 0x10;
constexpr std::uint16_t kChannelPorts = 8;
}  // namespace

IdeUnit& IdeChannel::Attach(int position, IdeUnitConfig config, FakeClock& clock) {
    // position & 1 maps any position to master or slave, so position 2 replaces the master.
    auto& slot = units_[static_cast<std::size_t>(position & 1)];
    slot = std::make_unique<IdeUnit>(std::move(config), clock);
    return *slot;
}

std::uint8_t IdeChannel::ReadByte(int offset) {
    // A byte read of the data register gives only the low byte of what ReadData returns.
    if (IdeUnit* unit = Selected()) return offset == kDataRegister ? static_cast<std::uint8_t>(unit->ReadData()) : unit->ReadRegister(offset);
    return Empty() ? 0xFF : 0x00;
}

void IdeChannel::WriteByte(int offset, std::uint8_t value) {
    // Selection changes before the write is passed on, and the device register write then falls
    // through to both units below.
    if (offset == kDeviceRegister) selected_ = (value & kDeviceBit) != 0 ? 1 : 0;
    if (offset == kCommandRegister) {
        if (IdeUnit* unit = Selected()) unit->WriteCommand(value);
        return;
    }
    if (offset == kDataRegister) {
        if (IdeUnit* unit = Selected()) unit->WriteData(value);
        return;
    }
    // Every other register write, the device register's included, reaches both units, as on a
    // shared cable.
    for (auto& unit : units_)
        if (unit) unit->WriteRegister(offset, value);
}

std::uint16_t IdeChannel::ReadWord(int offset) {
    // Only the data register is 16 bits wide; other offsets return the byte read widened to a
    // word.
    if (offset != kDataRegister) return ReadByte(offset);
    if (IdeUnit* unit = Selected()) return unit->ReadData();
    return Empty() ? 0xFFFF : 0x0000;
}

void IdeChannel::WriteWord(int offset, std::uint16_t value) {
    if (offset != kDataRegister) {
        // A word written to a non-data register loses its high byte.
        WriteByte(offset, static_cast<std::uint8_t>(value));
        return;
    }
    if (IdeUnit* unit = Selected()) unit->WriteData(value);
}

IdeChannel& PortBus::AddChannel(std::uint16_t base) {
    std::lock_guard lock(mutex_);
    auto& channel = channels_[base];
    // Adding an existing base returns the channel already there, units included.
    if (!channel) channel = std::make_unique<IdeChannel>();
    return *channel;
}

IdeChannel* PortBus::Channel(std::uint16_t base) {
    std::lock_guard lock(mutex_);
    auto found = channels_.find(base);
    return found == channels_.end() ? nullptr : found->second.get();
}

void PortBus::Record(bool on) {
    std::lock_guard lock(mutex_);
    recording_ = on;
    // Both starting and stopping the recording clear what was recorded.
    recorded_.clear();
}

std::vector<PortAccess> PortBus::Recorded() const {
    std::lock_guard lock(mutex_);
    return recorded_;
}

std::uint64_t PortBus::Accesses() const {
    std::lock_guard lock(mutex_);
    return accesses_;
}

IdeChannel* PortBus::Decode(std::uint16_t port, int& offset) {
    // upper_bound finds the first base above the port, and one step back gives the greatest base
    // at or below it. With channels at 0x170 and 0x1F0, port 0x1F7 decodes to 0x1F0 at offset 7,
    // while port 0x178 lies 8 past 0x170 and decodes to nothing.
    auto above = channels_.upper_bound(port);
    if (above == channels_.begin()) return nullptr;
    --above;
    if (port - above->first >= kChannelPorts) return nullptr;
    offset = port - above->first;
    return above->second.get();
}

// The access's time passes before the unit sees it. Whole counts of the clock are moved (outside
// the bus's lock, since a scheduled clock may hand the turn to another thread); the rest waits for
// the next access.
void PortBus::PassTime() {
    // The nanoseconds short of a whole count carry over in pendingNs_: were a count 400 ns, one
    // 1000 ns access would move 2 counts and keep 200, and the next would move 3 and keep 0.
    constexpr std::int64_t kNanosecondsPerCount = 1'000'000'000 / FakeClock::kFrequency;
    std::int64_t counts = 0;
    {
        std::lock_guard lock(mutex_);
        // An unusable bus takes no time and leaves nothing pending.
        if (!usable_) return;
        pendingNs_ += accessNs_;
        counts = pendingNs_ / kNanosecondsPerCount;
        pendingNs_ %= kNanosecondsPerCount;
    }
    if (counts > 0) clock_.AdvanceCounts(counts);
}

void PortBus::Note(std::uint16_t port, std::uint16_t value, bool write, bool word) {
    // Runs with the lock held and counts every access that reaches a usable bus, whether or not a
    // channel decodes it.
    ++accesses_;
    if (recording_) recorded_.push_back({.port = port, .value = value, .write = write, .word = word});
}

std::uint8_t PortBus::ReadByte(std::uint16_t port) {
    PassTime();
    std::lock_guard lock(mutex_);
    if (!usable_) return 0;
    int offset = 0;
    IdeChannel* channel = Decode(port, offset);
    // A port no channel decodes reads all ones, as a floating bus does.
    const std::uint8_t value = channel != nullptr ? channel->ReadByte(offset) : 0xFF;
    Note(port, value, false, false);
    return value;
}

void PortBus::WriteByte(std::uint16_t port, std::uint8_t value) {
    PassTime();
    std::lock_guard lock(mutex_);
    if (!usable_) return;
    // Writes are noted before delivery, reads after it, since a read's value is known only then.
    Note(port, value, true, false);
    int offset = 0;
    if (IdeChannel* channel = Decode(port, offset)) channel->WriteByte(offset, value);
}

std::uint16_t PortBus::ReadWord(std::uint16_t port) {
    PassTime();
    std::lock_guard lock(mutex_);
    if (!usable_) return 0;
    int offset = 0;
    IdeChannel* channel = Decode(port, offset);
    const std::uint16_t value = channel != nullptr ? channel->ReadWord(offset) : 0xFFFF;
    Note(port, value, false, true);
    return value;
}

void PortBus::WriteWord(std::uint16_t port, std::uint16_t value) {
    PassTime();
    std::lock_guard lock(mutex_);
    if (!usable_) return;
    Note(port, value, true, true);
    int offset = 0;
    if (IdeChannel* channel = Decode(port, offset)) channel->WriteWord(offset, value);
}

std::string PortBus::ReportSections() const {
    std::lock_guard lock(mutex_);
    std::string text;
    for (const auto& [base, channel] : channels_) {
        for (int position = 0; position < 2; ++position) {
            const IdeUnit* unit = channel->Unit(position);
            // Units without a serial flash of their own are left out of the report.
            if (unit == nullptr || unit->OwnSpiFlash() == nullptr) continue;
            const std::vector<std::uint8_t>& flash = unit->OwnSpiFlash()->Contents();
            char name[32];
            // The base prints in upper-case hex without a prefix, as in "[port 1F0 master]".
            std::snprintf(name, sizeof name, "[port %X %s]\n", base, position == 0 ? "master" : "slave");
            text += name;
            text += "flash_size = " + std::to_string(flash.size()) + "\n";
            text += "flash_sha256 = " + Sha256::HexDigest(flash) + "\n";
            text += "flash_mode_entries = " + std::to_string(unit->FlashModeRequests()) + "\n";
            text += "flash_mode_leaves = " + std::to_string(unit->FlashModeLeaves()) + "\n\n";
        }
    }
    return text;
}

}  // namespace sim
