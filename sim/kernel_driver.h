#pragma once
// The vendor's kernel driver as the simulated machine has it: eight IDE positions, each with an
// optional ATAPI (or ATA) device whose controller carries a parallel flash chip, the PCI
// configuration space behind ports 0xCF8/0xCFC, and the MS-DOS names of the SCSI ports. It is
// opened by device name and decodes the request records it receives by itself.
//
// The driver is loaded when its service ("MTK") runs. Chips come in two kinds: erase-all chips
// (programming can only clear bits; the whole chip is erased first) and page-write chips (a
// 128-byte page replaces what was there). A chip may answer identification only by the alternate
// method. Modelled timing advances the machine's virtual clock per request.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "os/device_channel.h"
#include "sim/drive_identity.h"
#include "sim/fake_clock.h"
#include "sim/memory_services.h"

namespace sim {

struct ParallelChipConfig {
    std::uint8_t maker = 0;
    std::uint8_t device = 0;
    bool eraseAll = true;         // erase-all chip; false: page-write chip
    std::uint32_t size = 0;       // bytes
    bool alternateOnly = false;   // answers its IDs only to the alternate identification method
};

struct IdePositionConfig {
    bool present = false;
    std::uint32_t kind = 2;       // 2: ATAPI device; anything else is not a drive
    DriveIdentity identity;
    ParallelChipConfig chip;
    std::uint8_t multiwordSelected = 0;  // IDENTIFY PACKET DEVICE word 63 high byte
    std::uint8_t ultraSelected = 0;      // word 88 high byte
};

// Faults of one position's flash or of the driver itself.
struct KernelDriverFaults {
    std::optional<std::uint32_t> stuckAddress;  // this flash cell keeps its erased value
    bool eraseNeverFinishes = false;
    bool openFails = false;                     // the driver's device cannot be opened
    std::uint32_t corruptBlockReads = 0;        // this many block reads come back with one bit flipped
};

// Modelled timing of the chip and of one request's round trip, in microseconds.
struct ParallelChipTiming {
    std::uint32_t requestUs = 20;       // any request
    std::uint32_t pageProgramUs = 5000;  // page-write chip: one 128-byte page
    std::uint32_t byteProgramUs = 20;    // erase-all chip: per byte
    std::uint32_t chipEraseUs = 2'000'000;
};

class KernelDriver final : public os::DeviceChannel {
public:
    struct Position {
        IdePositionConfig config;
        std::vector<std::uint8_t> flash;   // the chip's contents
        bool flashMode = false;
        bool written = false;              // programmed since the last reset
        std::optional<std::uint8_t> transferMode;  // the last SET FEATURES transfer mode
        std::uint32_t eraseFlag = 0;       // special-chip flag of the last erase request
        int erases = 0;
        int resets = 0;
    };
    struct Recorded {
        std::uint32_t code;
        std::vector<std::uint8_t> input;
    };

    KernelDriver(MemoryServices& services, FakeClock& clock) : services_(services), clock_(clock) {}

    // Back to an empty machine: no devices, no chipset, no faults, no requests.
    void Reset();

    // Places a device (and its chip, erased unless `contents` is given) at a position 0..7.
    void SetPosition(int position, const IdePositionConfig& config, std::vector<std::uint8_t> contents = {});
    Position& At(int position) { return positions_.at(static_cast<std::size_t>(position)); }
    const Position& At(int position) const { return positions_.at(static_cast<std::size_t>(position)); }

    // A SiS chipset (host bridge at 0x80000000) and, when given, its 5513 IDE function.
    void SetSisChipset(std::optional<std::uint32_t> ideFunctionAddress, std::uint32_t timing40 = 0x11112222,
                       std::uint32_t timing44 = 0x33334444);
    std::uint32_t PciDword(std::uint32_t address) const;
    // Every configuration write, in order (address, value).
    const std::vector<std::pair<std::uint32_t, std::uint32_t>>& PciWrites() const { return pciWrites_; }

    void SetDosDevice(const std::string& name, const std::string& target) { dosDevices_[name] = target; }
    KernelDriverFaults& faults() { return faults_; }
    ParallelChipTiming& timing() { return timing_; }

    // The requests received, in order.
    std::vector<Recorded> Requests() const;
    int CountOf(std::uint32_t code) const;
    void ClearRequests();
    int Opens() const { return opens_; }

    // os::DeviceChannel
    std::unique_ptr<os::DeviceHandle> Open(const std::string& path, const os::DeviceOpenMode& mode,
                                           std::uint32_t& error) override;
    bool QueryDosDevice(const std::string& name, std::string& target) override;

    // One request, as the driver's dispatch routine sees it.
    bool Dispatch(std::uint32_t code, std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
                  std::uint32_t& returned, std::span<std::uint8_t> destination);

private:
    Position* Selected();
    bool ChipRequest(std::uint32_t request, std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
                     std::span<std::uint8_t> destination);
    void Advance(std::uint64_t microseconds) { clock_.AdvanceCounts(static_cast<std::int64_t>(microseconds) * 10); }

    MemoryServices& services_;
    FakeClock& clock_;
    mutable std::mutex mutex_;
    std::array<Position, 8> positions_{};
    int selected_ = -1;
    std::map<std::uint32_t, std::uint32_t> pci_;
    std::uint32_t pciAddressLatch_ = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pciWrites_;
    std::map<std::string, std::string> dosDevices_;
    KernelDriverFaults faults_;
    ParallelChipTiming timing_;
    std::vector<Recorded> requests_;
    int opens_ = 0;
};

}  // namespace sim
