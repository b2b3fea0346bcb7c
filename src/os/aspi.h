#pragma once
// ASPI for Windows (WNASPI32), the transport of the Windows 95/98/ME family: the library is
// loaded from the system directory, by its full path there, while the program runs and reached through its two entry points,
// GetASPI32SupportInfo and SendASPI32Command. The Win32 implementation builds the SRB records
// (SRB_HAInquiry, SRB_GDEVBlock, SRB_ExecSCSICmd); the core passes plain values.

#include <array>
#include <cstdint>
#include <memory>

#include "os/scsi_transport.h"

namespace os {

// SRB_Status values the program tells apart.
inline constexpr std::uint8_t kAspiStatusPending = 0x00;
inline constexpr std::uint8_t kAspiStatusComplete = 0x01;

// The status byte of GetASPI32SupportInfo (bits 8..15 of its result).
inline constexpr std::uint8_t kAspiSupportComplete = 0x01;
inline constexpr std::uint8_t kAspiSupportOldManager = 0xE1;
inline constexpr std::uint8_t kAspiSupportNoRealMode = 0xE2;
inline constexpr std::uint8_t kAspiSupportNoManager = 0xE3;

inline constexpr std::uint8_t kAspiDeviceTypeCdRom = 5;

// One SC_EXEC_SCSI_CMD request.
struct AspiRequest {
    std::uint8_t adapter = 0;
    std::uint8_t target = 0;
    std::uint8_t lun = 0;
    std::array<std::uint8_t, 12> cdb{};
    DataDirection direction = DataDirection::NoData;
    std::uint8_t* buffer = nullptr;  // none for NoData or length 0
    std::uint32_t length = 0;
    // How long to wait for a pending command: the command time-out twice over.
    std::uint32_t waitMilliseconds = 0;
};

struct AspiResult {
    std::uint8_t srbStatus = kAspiStatusPending;  // SRB_Status when the wait ended
    std::array<std::uint8_t, 16> sense{};          // the SRB's sense area (14 bytes asked for)
};

// One loaded WNASPI32 with both entry points bound. Destroying it frees the library.
class AspiManager {
public:
    virtual ~AspiManager() = default;

    // GetASPI32SupportInfo: status in bits 8..15, host adapter count in bits 0..7.
    virtual std::uint32_t SupportInfo() = 0;

    // SC_HA_INQUIRY for `adapter`. Returns SRB_Status; `adapterCount` is HA_Count when the
    // status is kAspiStatusComplete.
    virtual std::uint8_t HostAdapterInquiry(std::uint8_t adapter, std::uint8_t& adapterCount) = 0;

    // SC_GET_DEV_TYPE. Returns SRB_Status; `deviceType` is the peripheral device type when the
    // status is kAspiStatusComplete.
    virtual std::uint8_t DeviceType(std::uint8_t adapter, std::uint8_t target, std::uint8_t lun,
                                    std::uint8_t& deviceType) = 0;

    // SC_EXEC_SCSI_CMD. Waits for the command on an event when one can be made (at most
    // `waitMilliseconds`), otherwise polls its status for as long. Never throws; a command still
    // pending when the wait ends comes back with kAspiStatusPending.
    virtual AspiResult Execute(const AspiRequest& request) = 0;
};

// Why loading ASPI failed.
enum class AspiLoadError : std::uint8_t {
    None,
    LibraryMissing,      // LoadLibrary("WNASPI32") failed
    SupportInfoMissing,  // no "GetASPI32SupportInfo" export
    SendCommandMissing,  // no "SendASPI32Command" export
};

class AspiLibrary {
public:
    virtual ~AspiLibrary() = default;

    // Loads WNASPI32 and binds both entry points. Null with the reason in `error` when the
    // library or an entry point is missing (the library is freed again).
    virtual std::unique_ptr<AspiManager> Load(AspiLoadError& error) = 0;
};

// WNASPI32 of the running Windows; on other systems a library that is never found.
AspiLibrary& SystemAspi();

// A library that is never found: the ASPI manager of systems that have none, and of the simulated
// machine, which has none either.
class MissingAspiLibrary final : public AspiLibrary {
public:
    std::unique_ptr<AspiManager> Load(AspiLoadError& error) override {
        error = AspiLoadError::LibraryMissing;
        return nullptr;
    }
};

}  // namespace os
