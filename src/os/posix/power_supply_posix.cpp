/*
 * Folds every supply under sysfs's power_supply class into one PowerStatus: mains adapters decide
 * the AC line and system batteries decide the battery flag. Attributes are read through Attribute,
 * where a missing file gives an empty string that simply fails the comparisons. Batteries with a
 * numeric capacity are averaged. Those without one fall back to their named capacity_level, and
 * percentages take precedence over levels whenever any battery has one.
 */
#include "os/posix/power_supply_posix.h"

#include <filesystem>
#include <fstream>

namespace os::posix {
namespace {

namespace fs = std::filesystem;

constexpr std::uint8_t kAcOffline = 0;
constexpr std::uint8_t kAcOnline = 1;
constexpr std::uint8_t kUnknown = 255;
constexpr std::uint8_t kFlagHigh = 1;
constexpr std::uint8_t kFlagLow = 2;
constexpr std::uint8_t kFlagCritical = 4;
constexpr std::uint8_t kFlagCharging = 8;
constexpr std::uint8_t kFlagNoBattery = 128;

// The first line of an attribute file, empty when it cannot be read.
std::string Attribute(const fs::path& supply, const char* name) {
    std::ifstream in(supply / name);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

std::uint8_t FlagOfLevel(const std::string& level) {
    if (level == "Critical") return kFlagCritical;
    if (level == "Low") return kFlagLow;
    if (level == "Normal") return 0;
    if (level == "High" || level == "Full") return kFlagHigh;
    // An empty or unrecognised level gives kUnknown, which the caller skips.
    return kUnknown;
}

std::uint8_t FlagOfPercent(int percent) {
    // Examples: 4 is critical, 32 is low, 33 to 66 give 0, and 67 is high.
    if (percent < 5) return kFlagCritical;
    if (percent < 33) return kFlagLow;
    if (percent > 66) return kFlagHigh;
    return 0;
}

}  // namespace

bool ReadPowerSupply(const std::string& sysfsRoot, PowerStatus& status) {
    const fs::path folder = fs::path(sysfsRoot) / "class" / "power_supply";
    std::error_code error;
    if (!fs::is_directory(folder, error)) return false;

    int mains = 0, mainsOnline = 0;
    int batteries = 0, percentSum = 0, percentCount = 0;
    int discharging = 0, charging = 0;
    std::uint8_t levelFlag = 0;  // the lowest level named by batteries without a percentage
    bool levelKnown = false;
    // A directory error ends the loop early, and whatever was counted up to then is still used.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const fs::path supply = it->path();
        const std::string type = Attribute(supply, "type");
        if (type == "Mains") {
            ++mains;
            if (Attribute(supply, "online") == "1") ++mainsOnline;
            continue;
        }
        if (type != "Battery" || Attribute(supply, "scope") == "Device") continue;
        if (Attribute(supply, "present") == "0") continue;
        ++batteries;
        const std::string state = Attribute(supply, "status");
        if (state == "Discharging") ++discharging;
        if (state == "Charging") ++charging;
        const std::string capacity = Attribute(supply, "capacity");
        // At most three digits, so "100" passes and stoi cannot overflow; "-1", "" or "abc" fall
        // through to capacity_level.
        if (!capacity.empty() && capacity.find_first_not_of("0123456789") == std::string::npos && capacity.size() <= 3) {
            percentSum += std::stoi(capacity);
            ++percentCount;
            continue;
        }
        const std::uint8_t flag = FlagOfLevel(Attribute(supply, "capacity_level"));
        if (flag == kUnknown) continue;
        // Critical outranks low, low outranks the rest.
        if (!levelKnown || flag == kFlagCritical || (flag == kFlagLow && levelFlag != kFlagCritical)) levelFlag = flag;
        levelKnown = true;
    }

    PowerStatus read;
    if (mains > 0) {
        read.acLineStatus = mainsOnline > 0 ? kAcOnline : kAcOffline;
    } else if (batteries == 0) {
        // With no adapter and no battery, the machine is taken to run from the mains.
        read.acLineStatus = kAcOnline;
    } else if (discharging > 0) {
        read.acLineStatus = kAcOffline;
    } else {
        // With no adapter and no battery discharging (say, full and idle), the line is online only
        // if one charges, otherwise unknown.
        read.acLineStatus = charging > 0 ? kAcOnline : kUnknown;
    }
    if (batteries == 0) {
        read.batteryFlag = kFlagNoBattery;
    } else if (percentCount > 0) {
        // Integer mean: batteries at 50 and 15 give 65 / 2 = 32, which is low.
        read.batteryFlag = FlagOfPercent(percentSum / percentCount);
    } else if (levelKnown) {
        read.batteryFlag = levelFlag;
    } else {
        read.batteryFlag = kUnknown;
    }
    // The charging bit is added only to a known flag: a low battery that charges gives 2 | 8 = 10.
    if (read.batteryFlag != kUnknown && batteries > 0 && charging > 0) read.batteryFlag |= kFlagCharging;
    // `status` is written only here, so the early false return leaves it unchanged.
    status = read;
    return true;
}

}  // namespace os::posix
