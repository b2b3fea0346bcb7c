#pragma once
// ATA/ATAPI over an IDE channel's task-file registers, through the port-I/O seam and without the
// operating system's storage stack: finding ATAPI units by their reset signature, INQUIRY, the
// few PACKET commands of the serial-flash engine with programmed-I/O data phases, and switching
// the drive's controller into and out of its flash mode, whose register protocol this class
// speaks as the serial-flash chip operations' FlashModeLink.
//
// Registers of the command block at `base`: data + 0, features/error + 1, sector count /
// interrupt reason + 2, LBA low + 3, byte count low + 4, byte count high + 5, drive select + 6,
// command/status + 7. Drive select 0xA0 is the master, 0xB0 the slave.
//
// Every wait is bounded and measured on the injected clock; a wait polls the status a few times
// (each poll is a bus access of about a microsecond) and then sleeps in 1 ms slices, running the
// calling thread's message pump, so a waiting thread never spins. Failures are reported through
// results and the status records only.

#include <array>
#include <cstdint>
#include <functional>

#include "lowlevel/flash_mode_link.h"
#include "lowlevel/port_engine_state.h"
#include "lowlevel/port_stopwatch.h"
#include "os/clock.h"
#include "os/port_io.h"

namespace lowlevel {

enum class PacketDirection : std::uint8_t { Out = 0, In = 1, None = 2 };

using PacketCommand = std::array<std::uint8_t, 12>;

inline constexpr std::uint8_t kMasterSelect = 0xA0;
inline constexpr std::uint8_t kSlaveSelect = 0xB0;

// The identity text a unit gets when it was found but its INQUIRY never came back.
inline constexpr char kAbnormalDeviceIdentity[] = "ABNORMAL DEVICE";

class PortAtapi final : public FlashModeLink {
public:
    PortAtapi(os::PortIo& port, os::Clock& clock, PortEngineState& state);

    // DEVICE RESET; true when the unit shows the ATAPI signature (0x14/0xEB in the byte count
    // registers). Bounded by the engine's command timeout.
    bool ResetDevice(std::uint16_t base, std::uint8_t driveSelect);

    // One PACKET command with its PIO data phase. `buffer` holds `capacity` bytes (null with 0);
    // `limit` is the byte count limit handed to the unit. Returns true on success; `status` is
    // filled in every case. A unit that reports an error has its sense read (result 2); a command
    // that runs past the timeout resets the unit (timed out, result 0).
    bool SendPacket(std::uint16_t base, std::uint8_t driveSelect, const PacketCommand& command,
                    PortCommandStatus& status, std::uint32_t capacity, std::uint8_t* buffer, std::uint16_t limit,
                    PacketDirection direction);

    // Resets the unit and asks its INQUIRY. True when an ATAPI unit answered the reset; the
    // identity then holds the 28 characters of vendor, product and revision (zero-terminated), or
    // "ABNORMAL DEVICE" when the INQUIRY timed out, or stays as it was when the INQUIRY failed.
    bool ProbeDevice(std::uint16_t base, std::uint8_t driveSelect, std::array<char, 256>& identity);

    // Commands to the unit in work (the engine's base port and drive select), status in the
    // engine's current record.
    bool TestUnitReady();
    // Repeats TEST UNIT READY while the unit is becoming ready (2/04) or reports a unit attention
    // (6), `pauseMilliseconds` apart; false once `limitSeconds` have passed (a limit of 0 or less
    // is taken as two minutes), else the result of the last try.
    bool WaitUnitReady(double limitSeconds, std::uint32_t pauseMilliseconds);
    bool UnlockLowLevelFlash();

    // Up to 30 requests 50 ms apart after a 200 ms pause; true once the status reads 0x71 to 0x73.
    bool EnterFlashMode();
    // Sends the leave command when the unit shows a flash-mode status; waits for nothing.
    void LeaveFlashMode();
    // Chooses the flash-mode register layout from the status (0x72: variant 0, 0x73: variant 1),
    // then runs `identifyChip` (when given) and returns its result; false for any other status.
    bool SelectFlashProtocol(const std::function<bool()>& identifyChip);

    // The controller's transfer buffer in the chosen layout. A controller that did not come
    // back ready within 3 seconds is taken as lost: every later access fails at once until the
    // layout is chosen again.
    std::uint8_t ReadBufferByte(std::uint16_t index) override;
    bool WriteBufferByte(std::uint16_t index, std::uint8_t value) override;
    bool SetTransferLengths(std::uint16_t receive, std::uint16_t send) override;
    bool RunTransaction() override;

    PortEngineState& State() { return state_; }

private:
    std::uint8_t Read(int offset) { return port_.ReadByte(static_cast<std::uint16_t>(base_ + offset)); }
    void Write(int offset, std::uint8_t value) { port_.WriteByte(static_cast<std::uint16_t>(base_ + offset), value); }
    void Select() { Write(6, select_); }
    void Use(std::uint16_t base, std::uint8_t driveSelect) {
        base_ = base;
        select_ = driveSelect;
    }
    // Polls the status (selecting the unit first when asked) until `done` holds or the stopwatch
    // passes `limitSeconds`; false then.
    bool WaitStatus(PortStopwatch& watch, double limitSeconds, bool selectFirst, const std::function<bool(std::uint8_t)>& done);
    // Between two polls: nothing for the first few, then a 1 ms sleep with the message pump.
    void Pause(std::uint32_t& polls);

    bool SendPacketOnce(const PacketCommand& command, PortCommandStatus& status, std::uint32_t capacity,
                        std::uint8_t* buffer, std::uint16_t limit, PacketDirection direction, bool readSenseOnError);
    // Moves one data phase of `count` bytes; `position` runs on over the phases.
    void TransferPhase(std::uint32_t count, bool toHost, std::uint32_t capacity, std::uint8_t* buffer,
                       PacketDirection direction, std::uint32_t& position);

    // Flash mode: writes the buffer address in the layout's order, and waits for the ready status.
    void WriteBufferAddress(std::uint16_t index);
    bool FlashCommand(std::uint8_t command);

    os::PortIo& port_;
    os::Clock& clock_;
    PortEngineState& state_;
    std::uint16_t base_ = 0;
    std::uint8_t select_ = kMasterSelect;
    bool linkLost_ = false;
};

}  // namespace lowlevel
