// The Linux program's readers of sysfs and procfs over a tree that the fuzz input lays out in a
// folder of its own: the optical drives found under the sysfs root (and opened through the
// storage system, their nodes being files of the tree), the power supply class, the
// ATA/IDE command blocks of the port list and the port back-end's device manager (CD-ROM removal,
// the controllers from the port list, the SCSI hosts' rescan).
//
// Input: lines. "%d PATH" makes a folder, "%f PATH" starts a file whose content is the lines up to
// the next "%" line, "%l PATH TARGET" makes a symbolic link. Paths are relative to the tree's
// root ("sys/...", "proc/ioports", "dev/..."); a path or link that would leave the tree is passed
// over, as is anything beyond 64 entries.
//
// Oracles: the drives come ordered by host, channel, target and lun, at most 23, lettered from D:
// without a gap, their ports the ranks of their hosts, their nodes under the device root, and
// the storage system lists the same and answers their addresses and a bus type; the
// power status holds only values the program's rules know; every command block the port list
// gives is 8 ports long, inside the port space and listed once, and the device manager lists
// exactly those.
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <tuple>
#include <vector>

#include "lowlevel/sysfs_channel_manager.h"
#include "os/posix/power_supply_posix.h"
#include "os/posix/sgio_posix.h"

namespace {

namespace fs = std::filesystem;

constexpr int kMaxEntries = 64;

[[noreturn]] void Fault(const std::string& what) {
    std::fprintf(stderr, "sysfs readers: %s\n", what.c_str());
    std::abort();
}

// A relative path that stays inside the tree, or empty.
fs::path Inside(std::string_view text) {
    const fs::path path = fs::path(text).lexically_normal();
    if (text.empty() || path.is_absolute() || path.empty()) return {};
    for (const auto& part : path) {
        if (part == ".." || part == ".") return {};
    }
    return path;
}

// Whether a link at `link` (relative to the root) to `target` stays inside the tree.
bool LinkStaysInside(const fs::path& link, std::string_view target) {
    if (target.empty() || target.front() == '/') return false;
    const fs::path resolved = (link.parent_path() / fs::path(target)).lexically_normal();
    return !resolved.empty() && !resolved.is_absolute() && *resolved.begin() != "..";
}

void LayOut(const fs::path& root, std::string_view input) {
    std::ofstream* file = nullptr;
    std::ofstream current;
    int entries = 0;
    std::error_code error;
    while (!input.empty()) {
        const std::size_t newline = input.find('\n');
        const std::string_view line = input.substr(0, newline);
        input.remove_prefix(newline == std::string_view::npos ? input.size() : newline + 1);
        if (line.size() >= 3 && line[0] == '%' && line[2] == ' ') {
            if (file != nullptr) current.close();
            file = nullptr;
            if (++entries > kMaxEntries) break;
            const std::string_view rest = line.substr(3);
            if (line[1] == 'd' || line[1] == 'f') {
                const fs::path path = Inside(rest);
                if (path.empty()) continue;
                fs::create_directories((root / path).parent_path(), error);
                if (line[1] == 'd') {
                    fs::create_directories(root / path, error);
                } else {
                    current.open(root / path, std::ios::binary | std::ios::trunc);
                    if (current) file = &current;
                }
            } else if (line[1] == 'l') {
                const std::size_t space = rest.find(' ');
                if (space == std::string_view::npos) continue;
                const fs::path path = Inside(rest.substr(0, space));
                const std::string_view target = rest.substr(space + 1);
                if (path.empty() || !LinkStaysInside(path, target)) continue;
                fs::create_directories((root / path).parent_path(), error);
                fs::create_symlink(fs::path(target), root / path, error);
            }
            continue;
        }
        if (file != nullptr) *file << line << '\n';
    }
}

void CheckDrives(const std::vector<os::posix::OpticalDrive>& drives, const std::string& deviceRoot) {
    if (drives.size() > 23) Fault("more drives than letters");
    for (std::size_t i = 0; i < drives.size(); ++i) {
        const auto& drive = drives[i];
        if (drive.root != std::string(1, static_cast<char>('D' + i)) + ":\\") Fault("drive " + std::to_string(i) + " shown as " + drive.root);
        if (drive.devicePath.rfind(deviceRoot + "/", 0) != 0) Fault("a node outside the device root: " + drive.devicePath);
        if (i == 0) {
            if (drive.address.portNumber != 0) Fault("the first host's port is not 0");
            continue;
        }
        const auto& before = drives[i - 1];
        const auto key = [](const os::posix::OpticalDrive& d) {
            return std::make_tuple(d.host, d.address.pathId, d.address.targetId, d.address.lun);
        };
        if (key(drive) < key(before)) Fault("drives out of order");
        const int step = drive.host != before.host ? 1 : 0;
        if (drive.address.portNumber != before.address.portNumber + step) Fault("a port that is not its host's rank");
    }
}

// The storage system over the same tree lists the same drives, and each one it opens (its node
// is a file of the tree) says where it is and on which bus.
void CheckStorage(const std::vector<os::posix::OpticalDrive>& drives, const std::string& sysfs, const std::string& deviceRoot) {
    const auto storage = os::posix::MakeSgioStorage(sysfs, deviceRoot);
    const std::vector<std::string> roots = storage->LogicalDriveRoots();
    if (roots.size() != drives.size()) Fault("the storage system lists another number of drives");
    for (std::size_t i = 0; i < drives.size(); ++i) {
        if (roots[i] != drives[i].root) Fault("the storage system lists " + roots[i] + " for " + drives[i].root);
        if (storage->GetDriveType(roots[i]) != os::DriveType::CdRom) Fault(roots[i] + " is not a CD-ROM drive");
        std::uint32_t lastError = 0;
        const auto device = storage->Open("\\\\.\\" + roots[i].substr(0, 2), lastError);
        if (!device) continue;
        os::ScsiAddress address;
        std::uint32_t length = 0;
        if (!device->GetAddress(address, length) || address.portNumber != drives[i].address.portNumber ||
            address.targetId != drives[i].address.targetId)
            Fault(roots[i] + " answers another address");
        std::array<std::uint8_t, 40> property{};
        if (!device->QueryProperty(property) || (property[28] != 2 && property[28] != 7)) Fault(roots[i] + ": no bus type");
    }
}

void CheckPower(bool read, const os::PowerStatus& status, const fs::path& root) {
    std::error_code error;
    if (read != fs::is_directory(root / "sys" / "class" / "power_supply", error)) Fault("power supply read without the class, or not read with it");
    if (!read) return;
    const std::uint8_t ac = status.acLineStatus;
    if (ac != 0 && ac != 1 && ac != 255) Fault("AC line status " + std::to_string(ac));
    const std::uint8_t flag = status.batteryFlag;
    const std::uint8_t level = flag & ~8;
    const bool known = flag == 255 || flag == 128 || level == 0 || level == 1 || level == 2 || level == 4;
    if (!known) Fault("battery flag " + std::to_string(flag));
}

void CheckBlocks(const std::vector<os::IoRange>& blocks) {
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (blocks[i].end != blocks[i].base + 7 || blocks[i].end > 0xFFFF) Fault("a command block that is not 8 ports of the port space");
        for (std::size_t k = 0; k < i; ++k) {
            if (blocks[k].base == blocks[i].base) Fault("a command block listed twice");
        }
    }
}

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fs::path root = [] {
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(fs::temp_directory_path() / ("zerfin-sysfs-fuzz-" + std::to_string(::getpid())), ignored);
        });
        return fs::temp_directory_path() / ("zerfin-sysfs-fuzz-" + std::to_string(::getpid()));
    }();
    std::error_code error;
    fs::remove_all(root, error);
    fs::create_directories(root, error);
    LayOut(root, std::string_view(reinterpret_cast<const char*>(data), size));

    const std::string sysfs = (root / "sys").string();
    const std::string deviceRoot = (root / "dev").string();
    const std::vector<os::posix::OpticalDrive> drives = os::posix::FindOpticalDrives(sysfs, deviceRoot);
    CheckDrives(drives, deviceRoot);
    CheckStorage(drives, sysfs, deviceRoot);

    os::PowerStatus power;
    const bool read = os::posix::ReadPowerSupply(sysfs, power);
    CheckPower(read, power, root);

    const std::vector<os::IoRange> blocks = lowlevel::AtaCommandBlocks(Slurp(root / "proc" / "ioports"));
    CheckBlocks(blocks);

    std::vector<std::string> log;
    lowlevel::SysfsChannelManager manager({.sysfs = sysfs, .procfs = (root / "proc").string()},
                                          [&log](const std::string& line) { log.push_back(line); });
    manager.RemoveCdRomDevices();
    std::vector<os::ControllerPorts> controllers;
    const int listed = manager.ListControllers(os::ControllerKind::HardDiskController, controllers);
    if (listed != static_cast<int>(controllers.size())) Fault("a controller count that is not the list's");
    if (fs::exists(root / "proc" / "ioports", error) && fs::is_regular_file(root / "proc" / "ioports", error)) {
        if (controllers.size() != blocks.size()) Fault("the device manager lists other blocks than the port list gives");
    }
    manager.ReenumerateControllers();
    return 0;
}
