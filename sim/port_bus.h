#pragma once
// The simulated machine's I/O port bus with its IDE channels: the port-level back-end reaches the
// drives through it exactly as through a real PC's ports. Each channel decodes the eight ports of
// its command block: register writes reach both units of the channel, the command register and
// every read only the unit that the drive-select register (bit 4) names. A selected position
// without a unit reads 0 while the other position has one (the present unit answers for it) and
// 0xFF on an empty channel, as does any port no channel decodes (a floating bus).
//
// Every port access costs modelled time on the machine's clock, as on a real bus, so a host that
// polls a busy unit sees time pass. The bus can record its accesses for tests of register
// sequences. Thread-safe: one access at a time.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "os/port_io.h"
#include "sim/fake_clock.h"
#include "sim/ide_unit.h"

namespace sim {

class IdeChannel {
public:
    // Places a unit at a position (0 master, 1 slave), replacing one that was there.
    IdeUnit& Attach(int position, IdeUnitConfig config, FakeClock& clock);
    IdeUnit* Unit(int position) { return units_[static_cast<std::size_t>(position & 1)].get(); }
    const IdeUnit* Unit(int position) const { return units_[static_cast<std::size_t>(position & 1)].get(); }

    std::uint8_t ReadByte(int offset);
    void WriteByte(int offset, std::uint8_t value);
    std::uint16_t ReadWord(int offset);
    void WriteWord(int offset, std::uint16_t value);

private:
    IdeUnit* Selected() { return Unit(selected_); }
    bool Empty() const { return !units_[0] && !units_[1]; }

    std::array<std::unique_ptr<IdeUnit>, 2> units_;
    int selected_ = 0;
};

struct PortAccess {
    std::uint16_t port = 0;
    std::uint16_t value = 0;
    bool write = false;
    bool word = false;
    friend bool operator==(const PortAccess&, const PortAccess&) = default;
};

class PortBus final : public os::PortIo {
public:
    explicit PortBus(FakeClock& clock) : clock_(clock) {}

    // A channel whose command block starts at `base` (0x1F0, 0x170, or a controller's range).
    IdeChannel& AddChannel(std::uint16_t base);
    IdeChannel* Channel(std::uint16_t base);

    // An unusable bus behaves as the port-I/O seam promises: reads give 0, writes do nothing.
    void SetUsable(bool usable) {
        std::lock_guard lock(mutex_);
        usable_ = usable;
    }
    // Modelled cost of one port access (0: free).
    void SetAccessNanoseconds(std::uint32_t nanoseconds) {
        std::lock_guard lock(mutex_);
        accessNs_ = nanoseconds;
    }

    // "[port <base> master|slave]" sections for the units with a serial flash chip of their own:
    // the chip's size and SHA-256, and how often the unit entered and left flash mode.
    std::string ReportSections() const;

    void Record(bool on);
    std::vector<PortAccess> Recorded() const;
    std::uint64_t Accesses() const;

    bool Usable() const override {
        std::lock_guard lock(mutex_);
        return usable_;
    }
    std::uint8_t ReadByte(std::uint16_t port) override;
    void WriteByte(std::uint16_t port, std::uint8_t value) override;
    std::uint16_t ReadWord(std::uint16_t port) override;
    void WriteWord(std::uint16_t port, std::uint16_t value) override;

private:
    // The channel decoding `port`, with the register offset; null when none does.
    IdeChannel* Decode(std::uint16_t port, int& offset);
    void PassTime();
    void Note(std::uint16_t port, std::uint16_t value, bool write, bool word);

    FakeClock& clock_;
    mutable std::mutex mutex_;
    std::map<std::uint16_t, std::unique_ptr<IdeChannel>> channels_;
    bool usable_ = true;
    std::uint32_t accessNs_ = 1000;
    bool recording_ = false;
    std::vector<PortAccess> recorded_;
    std::uint64_t accesses_ = 0;
    std::int64_t pendingNs_ = 0;
};

}  // namespace sim
