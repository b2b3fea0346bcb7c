#pragma once
// One unit on a simulated IDE channel, as the host sees it through the task-file registers: an
// ATAPI drive (reset signature 0x14/0xEB, PACKET commands with PIO data phases, byte count and
// interrupt reason, error register and sense data, the controller's flash mode) or an ATA hard
// disk that refuses the ATAPI commands. It decodes what it receives by itself.
//
// Time is modelled on the machine's clock: a command keeps the unit busy for a while, and the
// status the host reads depends on the virtual time of the read.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "sim/drive_identity.h"
#include "sim/fake_clock.h"
#include "sim/flash_mode_controller.h"
#include "sim/spi_device.h"
#include "sim/spi_flash.h"

namespace sim {

// Modelled times of a unit, in microseconds.
struct IdeUnitTiming {
    std::uint32_t resetUs = 2000;          // DEVICE RESET until the signature is in place
    std::uint32_t packetAcceptUs = 5;      // PACKET until the unit asks for the command bytes
    std::uint32_t commandUs = 200;         // command bytes received until data phase or end
    std::uint32_t phaseUs = 20;            // between two data phases
    std::uint32_t flashModeEntryUs = 10000;
    std::uint32_t flashCommandUs = 2;      // one flash-mode buffer or length command
    std::uint32_t transactionUs = 5;       // a flash-mode transaction, plus per byte clocked:
    std::uint32_t spiByteNs = 200;
};

struct IdeUnitConfig {
    enum class Kind : std::uint8_t { Atapi, AtaDisk };
    Kind kind = Kind::Atapi;
    DriveIdentity identity;                 // the INQUIRY data
    std::uint8_t flashModeStatus = kFlashModeVariant0Ready;  // what flash mode reports ready as
    bool flashModeNeedsUnlock = true;       // the low-level unlock must come first
    std::uint32_t flashModeEntryTries = 1;  // flash mode is entered by this request (counting from 1)
    std::uint16_t phaseBytes = 0x8000;      // most bytes the unit moves in one data phase
    std::uint32_t notReadyCommands = 0;     // TEST UNIT READY answers "becoming ready" this often
    bool unitAttention = false;             // the first command after power-on reports a reset
    IdeUnitTiming timing;

    // Faults.
    std::optional<std::uint32_t> hangAfterCommands;  // busy forever once this many commands ran (0: from power-on)
    bool inquiryNeverAnswers = false;       // INQUIRY keeps the unit busy until the next reset
    bool neverEntersFlashMode = false;
    bool drqDuringReset = false;            // shows DRQ with BSY while it resets
    bool signatureWhileBusy = true;         // the signature is visible already while busy resetting
};

class IdeUnit {
public:
    IdeUnit(IdeUnitConfig config, FakeClock& clock);

    // Task-file registers 1 to 6 (every unit of a channel takes those writes) and the command
    // register (only the selected unit takes it).
    void WriteRegister(int index, std::uint8_t value);
    void WriteCommand(std::uint8_t command);
    std::uint8_t ReadRegister(int index);
    std::uint8_t ReadStatus();
    void WriteData(std::uint16_t word);
    std::uint16_t ReadData();

    // The serial flash chip on the controller's SPI bus (not owned; may be null).
    void AttachSpi(SpiDevice* spi) { spi_ = spi; }
    // Places a serial flash chip of the unit's own on the controller's SPI bus (a scenario's
    // drive); it replaces whatever was attached.
    SpiFlash& PlaceSpiFlash(const SpiFlashConfig& config) {
        ownFlash_ = std::make_unique<SpiFlash>(config, clock_);
        spi_ = ownFlash_.get();
        return *ownFlash_;
    }
    // The unit's own chip; null when it has none.
    const SpiFlash* OwnSpiFlash() const { return ownFlash_.get(); }
    SpiFlash* OwnSpiFlash() { return ownFlash_.get(); }

    // State, for tests.
    bool InFlashMode() const { return flash_ != nullptr; }
    const FlashModeController* FlashMode() const { return flash_.get(); }
    bool LowLevelUnlocked() const { return unlocked_; }
    std::uint32_t Resets() const { return resets_; }
    std::uint32_t FlashModeRequests() const { return flashModeRequests_; }
    std::uint32_t FlashModeLeaves() const { return flashModeLeaves_; }
    std::uint32_t PacketCommands() const { return packets_; }
    const std::vector<std::uint8_t>& BufferMemory() const { return bufferMemory_; }
    const IdeUnitConfig& Config() const { return config_; }

private:
    enum class Phase : std::uint8_t { Idle, AwaitPacket, DataIn, DataOut, Hung };
    struct Reply {
        bool good = true;
        std::uint8_t senseKey = 0, asc = 0, ascq = 0;
        std::vector<std::uint8_t> dataIn;
        std::uint32_t dataOutLength = 0;
    };

    std::int64_t Now() const;
    void BusyFor(std::uint32_t microseconds, std::uint32_t extraNs = 0);
    bool Busy() { return Now() < busyUntil_; }
    // Counts a command; true when the unit hangs from now on.
    bool CountCommand();

    void Reset();
    void StartPacket();
    void RunCommand();
    Reply Execute(const std::array<std::uint8_t, 12>& cdb);
    Reply Check(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq);
    void NextPhase();
    void Finish();
    void RequestFlashMode();
    void FlashModeCommandWritten(std::uint8_t command);
    void Abort();

    IdeUnitConfig config_;
    FakeClock& clock_;
    SpiDevice* spi_ = nullptr;
    std::unique_ptr<SpiFlash> ownFlash_;

    std::array<std::uint8_t, 8> registers_{};  // 1 error/features .. 6 device select
    std::uint8_t status_ = 0x50;
    std::int64_t busyUntil_ = 0;
    bool drqWhileBusy_ = false;
    bool hideRegisters_ = false;     // the registers read 0 until the reset is over
    bool waitingForever_ = false;    // busy until the next reset
    Phase phase_ = Phase::Idle;

    std::uint16_t byteCountLimit_ = 0;
    std::vector<std::uint8_t> packet_;
    std::array<std::uint8_t, 12> cdb_{};
    Reply reply_;
    std::size_t position_ = 0;       // bytes of the data moved so far
    std::uint32_t phaseLeft_ = 0;    // bytes left of the current data phase
    std::vector<std::uint8_t> received_;

    std::uint8_t senseKey_ = 0, asc_ = 0, ascq_ = 0;
    bool attentionPending_ = false;
    std::uint32_t notReadyLeft_ = 0;
    bool unlocked_ = false;
    std::unique_ptr<FlashModeController> flash_;
    std::vector<std::uint8_t> bufferMemory_;

    std::uint32_t commands_ = 0;
    std::uint32_t resets_ = 0;
    std::uint32_t packets_ = 0;
    std::uint32_t flashModeRequests_ = 0;
    std::uint32_t flashModeLeaves_ = 0;
};

}  // namespace sim
