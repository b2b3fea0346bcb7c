#pragma once
// The kernel-driver back-end: reaches the drives on the eight IDE positions through the vendor's
// kernel driver, which the program carries in its data and installs when it starts, and
// programs a drive's parallel flash chip 128 bytes at a time with a read-back of every byte.
// Around the programming the system's CD-ROM devices are taken out of service, the SiS IDE
// controller's timing is slowed for the drive's position, and afterwards the timing, the drive's
// DMA mode and the CD-ROM devices are brought back.
//
// One object per process, created by the main window when the configuration asks for this path.
// Initialize and the scans run on the user-interface thread; SetFlashParameter and
// RunFlashSequence run on the update worker while the user-interface thread waits for it.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "atapi/drive_info.h"
#include "atapi/flash_backends.h"
#include "common/texts.h"
#include "lowlevel/mtk_driver_link.h"
#include "lowlevel/mtk_ide_timing.h"
#include "lowlevel/mtk_requests.h"
#include "os/clock.h"
#include "os/device_channel.h"
#include "os/device_installer.h"
#include "os/dynamic_library.h"
#include "os/files.h"
#include "os/services.h"
#include "os/system_info.h"

namespace lowlevel {

// Base port and drive-select per IDE position (channel = position / 2, unit = position mod 2).
struct IdeChannel {
    std::uint32_t basePort;
    std::uint32_t irq;
    std::uint32_t driveSelect;
};
inline constexpr int kIdePositions = 8;
extern const std::array<IdeChannel, kIdePositions> IdeChannelTable;

// What the object reaches of the machine, and the driver files the program carries. An empty
// driver image means the program was packed without the driver: the driver is then unavailable.
struct MtkEnvironment {
    os::Clock& clock;
    os::Files& files;
    os::SystemInfo& system;
    os::Services& services;
    os::DeviceChannel& devices;
    os::DeviceInstaller& installer;
    os::LibraryLoader& libraries;
    bool ntFamily = true;
    std::span<const std::uint8_t> ntDriverImage;
    std::span<const std::uint8_t> vxdDriverImage;
    // The service installation's diagnostic lines (standard output in the product).
    std::function<void(const char*)> diagnostics;
    // A line for the run log (why the driver is unavailable); unset: none.
    std::function<void(const std::string&)> log;
};

// Outcomes of RunFlashSequence (ResultCode).
enum MtkResult : std::uint8_t {
    kMtkOk = 0,
    kMtkBlockReadFailed = 8,
    kMtkPageWriteFailed = 9,
    kMtkEraseFailed = 10,
    kMtkVerifyFailed = 11,
    kMtkChipUnknown = 13,
    kMtkKeepAreaOutside = 17,
};

class MtkDriver final : public atapi::KernelDriverFlash {
public:
    explicit MtkDriver(MtkEnvironment environment);
    ~MtkDriver() override;
    MtkDriver(const MtkDriver&) = delete;
    MtkDriver& operator=(const MtkDriver&) = delete;

    // Installs and opens the driver (up to 5 attempts a second apart), then probes the positions.
    // An unopened driver simply yields no present positions; a driver file that does not read back
    // as the program's own is removed and never started ("MTKDRV=0" in the run log). Destruction
    // stops and deletes the service this run created and removes the driver file.
    void Initialize();

    bool DriverOpen() const { return link_.IsOpen(); }
    std::uint32_t LastSystemError() const { return link_.LastError(); }

    // Drive list.
    int PresentCount() const;
    atapi::DriveInfo* DriveAt(int position);
    atapi::DriveInfo* NthPresentDrive(int n);
    bool IsPresent(int position) const { return position >= 0 && position < kIdePositions && present_[position] != 0; }

    // Addresses position p from now on; the driver's first result byte (nonzero: ready), 0
    // without a driver.
    std::uint8_t SelectPosition(int position);
    atapi::DriveInfo* SelectedDrive() { return &drives_[static_cast<std::size_t>(position_)]; }
    int SelectedPosition() const { return position_; }

    void ScanAllPositions();
    void RescanSelected();

    // The flash worker's part.
    void SetFlashParameter(const atapi::_MTKFLASH_PARAMETER& parameter) override;
    void RunFlashSequence() override;
    std::uint8_t ResultCode() const override { return resultCode_; }
    void SetResultCode(std::uint8_t code) override { resultCode_ = code; }

    // Facts of the last sequence, for the log and the tests.
    bool SisFound() const { return timing_.SisFound(); }
    std::uint8_t FlashRow() const { return flashRow_; }
    bool AlternateIdentification() const { return alternateUsed_; }

private:
    // The positions.
    std::uint8_t ChangeDevice(int position, std::uint32_t otherPresent);
    bool Probe(int position);
    void StorePosition(int position, const std::array<std::uint8_t, 520>& record);

    // Installation.
    bool InstallDriverFiles();
    bool OpenAttempt();
    void InstallService();
    void OpenPortAliases();

    // The sequence's steps.
    void StopCdRomDevices();
    void StartCdRomDevices();
    std::uint8_t WriteProcedure();
    std::uint8_t DumpProcedure();
    std::uint8_t IdentifyChip();
    bool ReadBlock(std::uint32_t address);
    std::uint8_t ProgramPage(std::uint32_t address, std::span<const std::uint8_t> page);
    bool ReadFlashByte(std::uint32_t address, std::uint8_t& value);
    void Status(common::TextId text);

    MtkEnvironment env_;
    std::string tempDirectory_;
    std::string installedDriverPath_;
    bool serviceInstalled_ = false;  // this run created the "MTK" service
    MtkDriverLink link_;  // the driver and its requests
    std::unique_ptr<os::DeviceHandle> portAlias0_;
    std::unique_ptr<os::DeviceHandle> portAlias1_;
    std::unique_ptr<os::DynamicLibrary> setupApi_;
    std::array<std::uint8_t, 520> identity_{};

    std::uint16_t basePort_ = 0x1F0;
    std::uint8_t driveSelect_ = 0xA0;
    int position_ = 0;

    MtkIdeTiming timing_{link_, env_.clock};

    std::array<std::uint8_t, 256> readBuffer_{};
    std::uint8_t* image_ = nullptr;
    std::uint32_t imageLength_ = 0;

    std::uint8_t family_ = 0;
    std::uint8_t flashRow_ = 69;
    std::uint8_t mode_ = 2;
    bool keepArea_ = false;
    std::uint32_t keepStart_ = 0;
    std::uint32_t keepLength_ = 0;
    bool alternateUsed_ = false;
    atapi::UpdateProgress* progress_ = nullptr;
    std::string dumpFileName_;

    os::DeviceSet cdromSet_ = 0;
    std::vector<os::DeviceInfoData> cdromDevices_;

    std::array<std::uint8_t, kIdePositions> present_{};
    std::array<std::array<char, 32>, kIdePositions> identityTexts_{};
    std::array<std::array<char, 8>, kIdePositions> revisionTexts_{};
    std::array<atapi::DriveInfo, kIdePositions> drives_{};

    std::uint8_t resultCode_ = 0;
};

}  // namespace lowlevel
