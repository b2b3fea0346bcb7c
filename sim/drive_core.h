#pragma once
// The state every command family of the simulated drive shares: configuration, identity,
// flash, memory and registers, the key material of enciphered transfers, the reboot request and
// the record the state report is made from. The command families (buffer, medium, vendor,
// downloads, flash modes) each hold a reference to it.

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "sim/drive_config.h"
#include "sim/drive_identity.h"
#include "sim/fake_clock.h"
#include "sim/scsi_command.h"

namespace sim {

// The commands a drive record lists one by one; enough for a whole update of a 4 MiB image.
inline constexpr std::size_t kCommandsRecorded = 64 * 1024;

// One command as the drive received it, and whether it answered GOOD status.
struct ReceivedCommand {
    std::array<std::uint8_t, 12> cdb{};
    bool good = false;
    std::uint8_t senseKey = 0;  // of a CHECK CONDITION
    std::uint64_t order = 0;    // arrival order among all simulated drives of the process
    double atSeconds = 0;       // the machine's clock when it arrived (modelled time)
};

// What happened to a drive, for tests and the state report.
struct DriveRecord {
    std::map<std::uint8_t, std::uint64_t> commandsByOpcode;
    std::vector<ReceivedCommand> commands;  // every command received, in order (the first kCommandsRecorded)
    std::uint32_t reboots = 0;
    std::uint32_t commits = 0;          // WRITE BUFFER commits that programmed the flash
    std::uint32_t downloads = 0;        // vendor downloads that programmed the flash
    bool identityFound = true;          // the last boot found an identification template
    bool markerSaved = false;           // DF 00 40 after memory pokes
    int handshake = 0;                  // 0 none, 1 answered correctly, -1 answered wrongly
    bool closingCommand = false;        // DF 0A with the right guard bytes
    std::vector<std::string> events;    // why commands were refused, in order (first 1000)
    std::uint32_t timeouts = 0;         // commands that timed out (fault)
    double timeoutSeconds = 0;          // the time-outs those commands carried, as the clock moved on
};

class DriveCore {
public:
    DriveCore(DriveConfig config, FakeClock& clock);

    DriveConfig& config() { return config_; }
    const DriveConfig& config() const { return config_; }
    FakeClock& clock() { return clock_; }
    DriveRecord& record() { return record_; }
    const DriveRecord& record() const { return record_; }

    // Identity of the running firmware.
    const DriveIdentity& identity() const { return identity_; }
    std::array<std::uint8_t, 4> ReportedFlashId() const;
    std::array<std::uint8_t, kExtendedInquiryLength> ExtendedInquiry() const;

    // Enciphered transfers, as the drive's own extended inquiry announces them.
    bool Enciphers() const;
    TransferKey Key() const { return DeriveDriveKey(ExtendedInquiry()); }
    std::uint32_t EncipheredBank() const;
    // AES-128-CBC with the transfer key, the chain starting afresh. Length a multiple of 16.
    void Encipher(std::span<std::uint8_t> data) const;
    void Decipher(std::span<std::uint8_t> data) const;
    bool TrailerMatches(std::span<const std::uint8_t> enciphered, std::span<const std::uint8_t> trailer) const;

    // Flash.
    std::vector<std::uint8_t>& flash() { return flash_; }
    // What a flash read (DF 83, READ BUFFER buffer F0h) answers: the flash bytes, altered when a
    // corrupted read is due, enciphered when the drive enciphers. False when the range is
    // outside the flash or cannot be enciphered (not a multiple of 16 bytes).
    bool ReadFlashForHost(std::uint32_t address, std::uint32_t length, std::vector<std::uint8_t>& out);
    // Whether the next read-back of staged data comes back altered (fault injection).
    bool TakeReadbackCorruption();
    const std::vector<std::uint8_t>& flash() const { return flash_; }
    std::uint32_t flashSize() const { return static_cast<std::uint32_t>(flash_.size()); }

    // Drive memory (24-bit addresses; unwritten bytes read 0) and registers (32-bit addresses).
    std::uint8_t ReadMemory(std::uint32_t address) const;
    void WriteMemory(std::uint32_t address, std::uint8_t value);
    std::uint8_t ReadRegister(std::uint32_t address) const;
    void WriteRegister(std::uint32_t address, std::uint8_t value) { registers_[address] = value; }

    // Asks for a reboot once the current command has been answered.
    void RequestReboot() { rebootRequested_ = true; }
    bool TakeRebootRequest();
    // Boots the firmware now in the flash: new identity, not ready for a while, unit attention.
    void Reboot();
    bool Booting() const { return clock_.Seconds() < readyAt_; }
    bool unitAttention() const { return unitAttention_; }
    void ClearUnitAttention() { unitAttention_ = false; }

    // Refuses the command: notes why and answers CHECK CONDITION.
    Completion Refuse(Sense why, const std::string& reason);

private:
    DriveConfig config_;
    FakeClock& clock_;
    DriveRecord record_;
    DriveIdentity identity_;
    std::vector<std::uint8_t> flash_;
    std::map<std::uint32_t, std::uint8_t> memory_;
    std::map<std::uint32_t, std::uint8_t> registers_;
    std::uint32_t readbackCorruptions_ = 0;
    std::uint32_t flashReadCorruptions_ = 0;
    bool unsteadyReadAltered_ = false;  // the last read of the unsteady cell came back altered
    bool rebootRequested_ = false;
    bool unitAttention_ = false;
    double readyAt_ = 0.0;
};

}  // namespace sim
