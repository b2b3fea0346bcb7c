/*
 * Builds the simulated machine and turns its end state into one INI text. The constructor sets up
 * a default Windows version with administrator token groups. AddDrive and Drive keep the
 * letter-to-drive ports. Report gathers, in order, the update guard, system requests, services,
 * each port's drive, the present kernel-driver IDE positions and the port bus. Times come from the
 * shared FakeClock added to a fixed start, so repeated runs print identical timestamps.
 */
#include "sim/machine.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>

#include "sim/sha256.h"
#include "sim/state_report.h"
#include "sim/system/windows_versions.h"

namespace sim {

Machine::Machine() {
    // A plain Windows 7 machine run by an administrator, until a scenario says otherwise.
    if (const WindowsVersion* version = FindWindowsVersion("win7-sp1"))
        ApplyWindowsVersion(*version, systemState_, libraryState_, registryState_);
    systemState_.tokenGroups = AdministratorTokenGroups();
    // Tested after the version is applied, so a version whose platform is not NT leaves the
    // device-install libraries undeclared.
    if (systemState_.version.platformId == os::kPlatformNT) DeclareDeviceInstallLibraries(libraryState_);
    // The tree gets the address of the state's computer name, not its value, which ties it to this
    // Machine; the header deletes copying.
    deviceTree_.FollowComputerName(&systemState_.computerName);
}

bool Machine::AddDrive(char letter, DriveConfig config, AddressQuery query, os::ScsiAddress address) {
    // Uppercased first, so 'd' and 'D' name the same port here and in Drive.
    letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    // Fails without touching ports_ for a character outside A–Z or a letter already added.
    if (letter < 'A' || letter > 'Z' || Drive(letter)) return false;
    auto port = std::make_unique<DrivePort>();
    port->letter = letter;
    port->query = query;
    port->address = address;
    // Each drive shares clock_, so its timing follows the same modelled time as the timestamps
    // below.
    port->drive = std::make_unique<MtkDrive>(std::move(config), clock_);
    ports_.push_back(std::move(port));
    return true;
}

namespace {

struct ModelledMoment {
    std::chrono::year_month_day date;
    std::chrono::hh_mm_ss<std::chrono::seconds> time;
};

// A fixed start plus the clock's modelled time.
ModelledMoment MomentAt(double seconds) {
    using namespace std::chrono;
    // Seconds are truncated toward zero, so 59.9 counts as 59; 90061 seconds moves the fixed start
    // on by one day, one hour, one minute and one second.
    const auto modelled = sys_days{year{2026} / December / 12} + hours{9} + std::chrono::seconds{static_cast<long long>(seconds)};
    // floor splits the moment into its day and the time since that midnight, which hh_mm_ss breaks
    // into fields.
    const auto day = floor<days>(modelled);
    return {year_month_day{day}, hh_mm_ss<std::chrono::seconds>{modelled - day}};
}

}  // namespace

std::string Machine::LocalDateTimeText() const {
    const ModelledMoment moment = MomentAt(clock_.Seconds());
    char text[32];
    // Month/day/two-digit year; 3725 modelled seconds gives a time part of 10:02:05.
    std::snprintf(text, sizeof text, "%02u/%02u/%02d %02d:%02d:%02d", static_cast<unsigned>(moment.date.month()),
                  static_cast<unsigned>(moment.date.day()), static_cast<int>(moment.date.year()) % 100,
                  static_cast<int>(moment.time.hours().count()), static_cast<int>(moment.time.minutes().count()),
                  static_cast<int>(moment.time.seconds().count()));
    return text;
}

std::string Machine::LocalFileStamp() const {
    const ModelledMoment moment = MomentAt(clock_.Seconds());
    char text[32];
    // Zero-padded and most significant first, so stamps sort in time order as plain strings.
    std::snprintf(text, sizeof text, "%04d%02u%02u-%02d%02d%02d", static_cast<int>(moment.date.year()),
                  static_cast<unsigned>(moment.date.month()), static_cast<unsigned>(moment.date.day()),
                  static_cast<int>(moment.time.hours().count()), static_cast<int>(moment.time.minutes().count()),
                  static_cast<int>(moment.time.seconds().count()));
    return text;
}

MtkDrive* Machine::Drive(char letter) const {
    letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    for (const auto& port : ports_) {
        // A non-owning pointer; the port keeps ownership of the drive.
        if (port->letter == letter) return port->drive.get();
    }
    return nullptr;
}

std::uint64_t Machine::FlashesSoFar() const {
    std::uint64_t flashes = 0;
    for (const auto& port : ports_) {
        const DriveRecord record = port->drive->Record();
        // Commits and downloads both count as flashes. Only ports_ is summed, so the IDE positions
        // add nothing. updateGuard_ reads this through the lambda it is built with.
        flashes += record.commits + record.downloads;
    }
    return flashes;
}

std::string Machine::Report() const {
    std::string text;
    text += "[machine]\n";
    // The exit_code line appears only after SetExitCode has been called.
    if (exitCode_) text += "exit_code = " + std::to_string(*exitCode_) + "\n";
    text += updateGuard_.ReportLines();
    // The extra newline closes the [machine] section.
    text += SystemRequestLines() + "\n";
    text += services_.ReportSections();
    for (const auto& port : ports_) text += DriveReportSection(port->letter, *port->drive);
    // The drives on the IDE positions of the kernel-driver path.
    for (int position = 0; position < 8; ++position) {
        const KernelDriver::Position& ide = kernelDriver_.At(position);
        if (!ide.config.present) continue;
        // The flash image is reported as its SHA-256 hex digest rather than as raw bytes.
        text += "[ide " + std::to_string(position) + "]\nrevision = " + ide.config.identity.Revision() +
                "\nflash_sha256 = " + Sha256::HexDigest(ide.flash) + "\nerases = " + std::to_string(ide.erases) +
                "\nresets = " + std::to_string(ide.resets) + "\n\n";
    }
    text += portBus_.ReportSections();
    return text;
}

// What the program left the simulated Windows to do: the restarts and shutdowns it asked for
// (the ExitWindowsEx flags in hexadecimal), what Windows starts at the next logon (the machine's
// run-once values) and at the next boot (the Session Manager's boot list, entries joined by "|").
std::string Machine::SystemRequestLines() const {
    // With no requests the line stays "exit_windows ="; flags of 6 append " 0x6".
    std::string text = "exit_windows =";
    for (const std::uint32_t flags : systemState_.exitRequests) {
        char hex[16];
        std::snprintf(hex, sizeof hex, " 0x%X", static_cast<unsigned>(flags));
        text += hex;
    }
    text += "\n";
    // Built through RegistryState::KeyName so it matches the form of the keys map.
    const std::string runOnce = RegistryState::KeyName(os::RegistryRoot::LocalMachine,
                                                       "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce");
    if (const auto key = registryState_.keys.find(runOnce); key != registryState_.keys.end()) {
        for (const auto& [name, value] : key->second.values) text += "run_once." + name + " = " + value.text + "\n";
    }
    // Written only when the value exists; an empty list gives "boot_execute = " with nothing after
    // it.
    if (const os::RegistryValue* list = registryState_.Find(
            os::RegistryRoot::LocalMachine, "SYSTEM\\CurrentControlSet\\Control\\Session Manager", "BootExecute")) {
        std::string entries;
        for (const std::string& entry : list->strings) {
            if (!entries.empty()) entries += '|';
            entries += entry;
        }
        text += "boot_execute = " + entries + "\n";
    }
    return text;
}

bool Machine::WriteReport(const std::string& path) const {
    // Binary mode keeps each "\n" as a single byte, and trunc replaces an older report.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    const std::string text = Report();
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Also false when the write itself fails, not only when opening fails.
    return static_cast<bool>(out);
}

}  // namespace sim
