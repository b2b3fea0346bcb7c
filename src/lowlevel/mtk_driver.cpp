/*
 * Installs and opens the vendor kernel driver, then keeps state for the eight IDE positions.
 * Initialize picks a temporary directory, writes the driver file and checks it, opens the driver
 * through a service and device on the NT family or the VxD device otherwise, and scans. A scan
 * sends identify requests through link_ for each position and copies the 520-byte answer into the
 * present flags, the texts and the DriveInfo records. SelectPosition records the base port and
 * drive-select that later requests use, and the destructor undoes the installation.
 */
#include "lowlevel/mtk_driver.h"
#include "lowlevel/wait_timings.h"

#include <cstring>
#include <string>

namespace lowlevel {

// Consecutive pairs share a base port and IRQ and differ only in drive-select, matching channel =
// position / 2 and unit = position % 2.
const std::array<IdeChannel, kIdePositions> IdeChannelTable = {{
    {0x1F0, 14, 0xA0},
    {0x1F0, 14, 0xB0},
    {0x170, 15, 0xA0},
    {0x170, 15, 0xB0},
    {0x1E8, 10, 0xA0},
    {0x1E8, 10, 0xB0},
    {0x168, 11, 0xA0},
    {0x168, 11, 0xB0},
}};

namespace {

constexpr const char* kServiceName = "MTK";
constexpr const char* kNtDevice = "\\\\.\\MtkSys";
constexpr const char* kVxdDevice = "\\\\.\\mtkvxd.vxd";
constexpr int kOpenAttempts = 5;
// One identify request with no pause, then up to 100 more, each after kProbePauseMs.
constexpr int kProbeTries = 101;

// The SetupAPI entry points the sequence uses to stop and start the CD-ROM devices.
constexpr std::array<const char*, 5> kSetupApiFunctions = {
    "SetupDiGetClassDevsA", "SetupDiEnumDeviceInfo", "SetupDiGetDeviceInstallParamsA",
    "SetupDiSetClassInstallParamsA", "SetupDiCallClassInstaller"};

// Strips spaces, tabs and line breaks at both ends, for example "  C:\Temp \r\n" becomes
// "C:\Temp"; text of only whitespace becomes empty.
std::string Trimmed(std::string text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// "C:\Temp" becomes "C:\Temp\"; a path already ending in a backslash, or an empty one, is returned
// unchanged.
std::string WithBackslash(std::string path) {
    if (!path.empty() && path.back() != '\\') path += '\\';
    return path;
}

}  // namespace

// env_ is declared before link_ and timing_, so the clock reference they take is already
// initialized; reordering the members would break this.
MtkDriver::MtkDriver(MtkEnvironment environment)
    : env_(std::move(environment)), link_(env_.clock, env_.ntFamily) {}

// A driver the run installed does not outlive it: its handles are closed, its service stopped and
// deleted, its file removed, so no kernel driver is left loaded for anyone else to open.
MtkDriver::~MtkDriver() {
    // Handles are closed before the service is stopped and removed; the errors from both steps are
    // ignored.
    link_.Close();
    portAlias0_.reset();
    portAlias1_.reset();
    if (serviceInstalled_) {
        std::uint32_t ignored = 0;
        env_.services.Stop(kServiceName, ignored);
        env_.services.Remove(kServiceName, ignored);
    }
    if (!installedDriverPath_.empty()) env_.files.Remove(installedDriverPath_);
}

void MtkDriver::Initialize() {
    std::string directory;
    // Temporary folder first, then the Windows folder, and "C:\" if neither call succeeds.
    if (!env_.system.TempDirectory(directory) && !env_.system.WindowsDirectory(directory)) directory = "C:\\";
    tempDirectory_ = Trimmed(directory);

    const std::span<const std::uint8_t> image = env_.ntFamily ? env_.ntDriverImage : env_.vxdDriverImage;
    if (image.empty()) {
        // A program packed without the driver files: nothing to install, nothing will be found.
        if (env_.log) env_.log("MTKDRV=0");
        return;
    }
    if (!InstallDriverFiles()) {
        if (env_.log) env_.log("MTKDRV=0 driver file check failed");
        return;
    }
    // The first attempt runs at once and each retry waits one second, so a driver that never opens
    // costs four seconds of sleep.
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        if (attempt > 0) env_.clock.Sleep(1000);
        if (OpenAttempt()) break;
    }
    if (!link_.IsOpen()) {
        // The link's last system error is appended in decimal.
        if (env_.log) env_.log("MTKDRV=0,ERR=" + std::to_string(link_.LastError()));
        return;
    }
    // Reached only with an open driver; otherwise present_ stays all zero and PresentCount is 0.
    ScanAllPositions();
}

// The driver goes straight from the program's data into the system folder, which only
// administrators can write, and is read back whole: a file that does not hold exactly the
// program's driver is removed and not started. Earlier versions passed the driver through the
// user's temporary folder, where anyone of that user could swap it; a copy left there goes.
bool MtkDriver::InstallDriverFiles() {
    const bool nt = env_.ntFamily;
    const std::span<const std::uint8_t> image = nt ? env_.ntDriverImage : env_.vxdDriverImage;
    // A stale copy in the temporary folder is deleted whether or not one exists.
    env_.files.Remove(WithBackslash(tempDirectory_) + (nt ? "MTK.SYS" : "MTKVXD.VXD"));
    std::string systemDirectory;
    env_.system.SystemDirectory(systemDirectory);
    installedDriverPath_ = systemDirectory + (nt ? "\\DRIVERS\\MTK.SYS" : "\\MTKVXD.VXD");
    // An existing file is removed first, so the write starts from nothing.
    if (env_.files.Exists(installedDriverPath_)) env_.files.Remove(installedDriverPath_);
    const std::vector<std::uint8_t> driver(image.begin(), image.end());
    // FileHolds reads the file back and compares it with the image, so a short or altered write
    // fails here.
    if (env_.files.WriteAll(installedDriverPath_, driver) && os::FileHolds(env_.files, installedDriverPath_, driver))
        return true;
    env_.files.Remove(installedDriverPath_);
    return false;
}

void MtkDriver::InstallService() {
    const os::ServiceConfig config{.name = kServiceName,
                                   .displayName = "Media Technology Kernel Driver",
                                   .binaryPath = "System32\\Drivers\\mtk.sys",
                                   .serviceType = 2,   // file-system driver
                                   .startType = 3,     // demand start
                                   .errorControl = 0};  // ignore
    std::uint32_t error = 0;
    // The flag lets the destructor remove only a service this run created.
    if (env_.services.Install(config, error)) {
        serviceInstalled_ = true;
        return;
    }
    os::ServiceConfig existing;
    // With no install and no existing registration, the attempt goes on to Run and Open
    // regardless.
    if (!env_.services.Find(kServiceName, existing)) return;
    // A registration left by an earlier run: replace it.
    auto say = [this](const char* line) {
        if (env_.diagnostics) env_.diagnostics(line);
    };
    say("Unstalling.\n");
    env_.services.Stop(kServiceName, error);
    env_.services.Remove(kServiceName, error);
    const bool installed = env_.services.Install(config, error);
    // OpenAttempt calls this on every retry, and a later retry reinstalls; the OR keeps the flag
    // true if an earlier attempt already installed the service.
    serviceInstalled_ = serviceInstalled_ || installed;
    say(installed ? "Service installed.\n" : "CreateService failed.\n");
}

void MtkDriver::OpenPortAliases() {
    const os::DeviceOpenMode shared{.access = os::kGenericRead | os::kGenericWrite,
                                    .share = os::kShareRead | os::kShareWrite,
                                    .disposition = os::kOpenExisting};
    // Checks the names scsi0: to scsi5:; a target whose last character is '0' or '1' fills that
    // alias slot, a later match replaces an earlier one, and open errors are ignored.
    for (char digit = '0'; digit <= '5'; ++digit) {
        const std::string name = std::string("scsi") + digit + ":";
        std::string target;
        if (!env_.devices.QueryDosDevice(name, target) || target.empty()) continue;
        std::uint32_t error = 0;
        if (target.back() == '0') {
            portAlias0_ = env_.devices.Open("\\\\.\\" + name, shared, error);
        } else if (target.back() == '1') {
            portAlias1_ = env_.devices.Open("\\\\.\\" + name, shared, error);
        }
    }
}

bool MtkDriver::OpenAttempt() {
    std::uint32_t error = 0;
    if (!env_.ntFamily) {
        // Opened with the default mode; on failure the error is recorded and IsOpen decides the
        // result.
        auto driver = env_.devices.Open(kVxdDevice, {}, error);
        if (driver == nullptr) link_.RecordError(error);
        link_.Attach(std::move(driver));
        return link_.IsOpen();
    }
    InstallService();
    std::uint32_t ignored = 0;
    // Run errors are ignored; the device open below shows whether the driver answers.
    env_.services.Run(kServiceName, ignored);
    OpenPortAliases();
    auto driver = env_.devices.Open(kNtDevice,
                                    {.access = os::kGenericRead | os::kGenericWrite,
                                     .share = 0,
                                     .disposition = os::kCreateNew,
                                     .flags = os::kAttributeNormal},
                                    error);
    // Loaded again on each attempt, replacing the handle from the previous one.
    setupApi_ = env_.libraries.Load("setupapi.dll");
    bool functions = setupApi_ != nullptr;
    // The chain stops at the first missing name, so all five must be present.
    for (const char* name : kSetupApiFunctions) functions = functions && setupApi_->Has(name);
    if (driver == nullptr || !functions) {
        // The open's error if the device failed, or kErrorProcNotFound when only the library or a
        // function was missing.
        link_.RecordError(driver == nullptr ? error : os::kErrorProcNotFound);
        // A failed attempt holds nothing: the next one opens the device afresh.
        link_.Close();
        return false;
    }
    link_.Attach(std::move(driver));
    return true;
}

std::uint8_t MtkDriver::ChangeDevice(int position, std::uint32_t otherPresent) {
    const IdeChannel& channel = IdeChannelTable[static_cast<std::size_t>(position)];
    // Four values: base port, drive-select, 1, and whether the other unit on the channel is
    // present.
    const auto input = QuadRecord(channel.basePort, channel.driveSelect, 1, otherPresent);
    std::array<std::uint8_t, 4> out{};
    // A failed request reads as 0, the same as a controller that is not ready.
    if (!link_.Request(link_.Code(MtkRequest::ChangeDevice), input, out)) return 0;
    return out[0];
}

bool MtkDriver::Probe(int position) {
    // During a scan present_ has just been cleared, so probing always passes 0 for the other unit.
    ChangeDevice(position, 0);
    for (int attempt = 0; attempt < kProbeTries; ++attempt) {
        if (attempt > 0) env_.clock.Sleep(kProbePauseMs);
        // identity_ is both the request and the answer buffer; a failed request only counts as a
        // try.
        if (!link_.Request(link_.Code(MtkRequest::IdentifyNoWait), identity_, identity_)) continue;
        // The first answer decides: a device that answers but is not ATAPI gives false at once,
        // without further tries.
        if (GetLe32(identity_, kIdentityAnsweredOffset) != 0) {
            return GetLe32(identity_, kIdentityKindOffset) == kDeviceKindAtapi;
        }
    }
    return false;
}

// Answer layout: vendor at byte 8 (8 bytes), product at 16 (16 bytes), revision at 32 (4 bytes).
// The text arrays are zeroed first, so the 24 and 4 copied bytes always end in a zero.
void MtkDriver::StorePosition(int position, const std::array<std::uint8_t, 520>& record) {
    const auto p = static_cast<std::size_t>(position);
    present_[p] = 1;
    identityTexts_[p] = {};
    revisionTexts_[p] = {};
    std::memcpy(identityTexts_[p].data(), record.data() + 8, 24);
    std::memcpy(revisionTexts_[p].data(), record.data() + 32, 4);
    atapi::DriveInfo& drive = drives_[p];
    // Clearing the record drops every earlier field, including the rules' verdicts; ReadWholeFlash
    // puts them back after its scan.
    drive = {};
    // Position 5 gives port 2, target 1, which MtkBackend::PositionOf turns back into 2 * 2 + 1 =
    // 5.
    drive.port = static_cast<std::int16_t>(position / 2);
    drive.target = static_cast<std::int16_t>(position % 2);
    std::memcpy(drive.vendor, record.data() + 8, 8);
    std::memcpy(drive.product, record.data() + 16, 16);
    std::memcpy(drive.revision, record.data() + 32, 4);
    std::memcpy(drive.identity, record.data() + 8, 24);
    drive.present = true;
}

void MtkDriver::ScanAllPositions() {
    present_ = {};
    identityTexts_ = {};
    revisionTexts_ = {};
    for (int position = 0; position < kIdePositions; ++position) {
        // Cleared per position so the answered flag from the previous position's answer cannot
        // count for this one.
        identity_ = {};
        if (Probe(position)) StorePosition(position, identity_);
    }
}

void MtkDriver::RescanSelected() {
    identity_ = {};
    // Only the selected position is probed; a positive answer rewrites its record.
    if (Probe(position_)) StorePosition(position_, identity_);
}

std::uint8_t MtkDriver::SelectPosition(int position) {
    // Out of range returns 0 and leaves the current selection as it was.
    if (position < 0 || position >= kIdePositions) return 0;
    position_ = position;
    basePort_ = static_cast<std::uint16_t>(IdeChannelTable[static_cast<std::size_t>(position)].basePort);
    driveSelect_ = static_cast<std::uint8_t>(IdeChannelTable[static_cast<std::size_t>(position)].driveSelect);
    // position ^ 1 is the other unit on the same channel, for example 4 gives 5 and 5 gives 4.
    return ChangeDevice(position, present_[static_cast<std::size_t>(position ^ 1)]);
}

int MtkDriver::PresentCount() const {
    int count = 0;
    for (std::uint8_t flag : present_) count += flag != 0 ? 1 : 0;
    return count;
}

// Any in-range position returns its record, present or not.
atapi::DriveInfo* MtkDriver::DriveAt(int position) {
    if (position < 0 || position >= kIdePositions) return nullptr;
    return &drives_[static_cast<std::size_t>(position)];
}

// Zero-based over present positions: with drives on 1 and 6, n = 1 gives position 6. An n past the
// last present position, or a negative n, gives nullptr.
atapi::DriveInfo* MtkDriver::NthPresentDrive(int n) {
    for (int position = 0; position < kIdePositions; ++position) {
        if (present_[static_cast<std::size_t>(position)] == 0) continue;
        if (n-- == 0) return &drives_[static_cast<std::size_t>(position)];
    }
    return nullptr;
}

}  // namespace lowlevel
