#pragma once
// A Linux machine's sysfs and procfs as far as the port back-end's device manager reads and
// writes them, laid out under a folder of the test's: SCSI devices ("H:C:T:L") with their type and
// "delete" attribute, SCSI hosts with their "scan" attribute, and the kernel's port list. The
// attributes start empty; what the program wrote to them is read back afterwards.

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace testing_support {

class SysfsTree {
public:
    explicit SysfsTree(std::filesystem::path root) : root_(std::move(root)) {
        std::filesystem::create_directories(root_ / "sys" / "class");
        std::filesystem::create_directories(root_ / "proc");
    }

    std::string Sysfs() const { return (root_ / "sys").string(); }
    std::string Procfs() const { return (root_ / "proc").string(); }

    // A SCSI device of `type` (5: CD-ROM, 0: disk), as the kernel lists it under its class.
    void AddScsiDevice(const std::string& address, int type, bool withDelete = true) {
        const std::filesystem::path device = DeviceFolder(address);
        std::filesystem::create_directories(device);
        std::ofstream(device / "type") << type << "\n";
        if (withDelete) std::ofstream(device / "delete").flush();
    }
    void AddHost(int host, bool withScan = true) {
        const std::filesystem::path folder = HostFolder(host);
        std::filesystem::create_directories(folder);
        if (withScan) std::ofstream(folder / "scan").flush();
    }
    void SetPortList(const std::string& text) { std::ofstream(root_ / "proc" / "ioports") << text; }

    // What stands in the attribute: "" while nothing was written, none when it does not exist.
    std::optional<std::string> Deleted(const std::string& address) const { return Read(DeviceFolder(address) / "delete"); }
    std::optional<std::string> Scanned(int host) const { return Read(HostFolder(host) / "scan"); }

    // The legacy channels of a PC's IDE controller as a libata driver holds them, with the PCI
    // function above them and its bus-master block (16 ports).
    static constexpr const char* kLegacyChannels =
        "0000-0cf7 : PCI Bus 0000:00\n"
        "  0170-0177 : 0000:00:01.1\n"
        "    0170-0177 : ata_piix\n"
        "  01f0-01f7 : 0000:00:01.1\n"
        "    01f0-01f7 : ata_piix\n"
        "  0376-0376 : 0000:00:01.1\n"
        "    0376-0376 : ata_piix\n"
        "  03f6-03f6 : 0000:00:01.1\n"
        "    03f6-03f6 : ata_piix\n"
        "  c000-c00f : 0000:00:01.1\n"
        "    c000-c00f : ata_piix\n";

private:
    std::filesystem::path DeviceFolder(const std::string& address) const {
        return root_ / "sys" / "class" / "scsi_device" / address / "device";
    }
    std::filesystem::path HostFolder(int host) const {
        return root_ / "sys" / "class" / "scsi_host" / ("host" + std::to_string(host));
    }
    static std::optional<std::string> Read(const std::filesystem::path& path) {
        if (!std::filesystem::exists(path)) return std::nullopt;
        std::ifstream file(path);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    std::filesystem::path root_;
};

}  // namespace testing_support
