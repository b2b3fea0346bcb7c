/*
 * Loads a scenario INI text into a Machine. ParseIni splits the text into sections, and
 * LoadScenarioText passes each section, in file order, to its loader. Each loader checks every key
 * and writes the result into the machine's system, registry, file, service or drive state. All
 * loaders report through one Context, whose Fail fills the caller's ScenarioError and returns
 * false, so the first problem stops the load and keeps whatever earlier sections already wrote.
 * Drive keys are read through the table in scenario_drive_keys, and port, ide, kernel and device
 * sections go to loaders that get a ScenarioFail callback wrapping the same Context.
 */
#include "sim/scenario.h"

#include <cctype>
#include <filesystem>
#include <set>
#include <utility>

#include "sim/ini_reader.h"
#include "sim/scenario_drive_keys.h"
#include "sim/scenario_lowlevel.h"
#include "sim/scenario_port.h"
#include "sim/scenario_values.h"
#include "sim/system/windows_versions.h"

namespace sim {
namespace {

using namespace scenario_values;

// Shared by the loaders of one load: the file name for messages, the folder that relative paths
// start from, and references to the machine being filled and the error to report, both owned by
// the caller of LoadScenarioText.
struct Context {
    std::string file;
    std::string baseDirectory;
    Machine& machine;
    ScenarioError& error;

    // Records the error and returns false, so a loader can end with return context.Fail(...); a
    // later call overwrites an earlier error.
    bool Fail(int line, const std::string& key, const std::string& message) {
        error = {file, line, key, message};
        return false;
    }
};

// Applies one [machine] key and returns false with why set when the value is refused, also setting
// unknown when the key itself is not known. The keys other than windows change only the single
// fact they name, which is why LoadMachine applies them after windows.
bool ApplyMachineKey(const IniEntry& entry, Machine& machine, bool& unknown, std::string& why) {
    const std::string& v = entry.value;
    SystemState& system = machine.systemState();
    StorageSettings& storage = machine.storageSettings();
    unknown = false;
    const std::string& key = entry.key;
    if (key == "windows") {
        const WindowsVersion* version = FindWindowsVersion(v);
        if (!version) {
            why = "unknown Windows version '" + v + "'";
            return false;
        }
        // One version entry sets system, library and registry state together; the other keys of
        // the section then override single values of it.
        ApplyWindowsVersion(*version, system, machine.libraryState(), machine.registryState());
        return true;
    }
    if (key == "admin") {
        bool admin = true;
        if (!Bool(v, admin, why)) return false;
        // admin changes three places: the token groups, whether HKLM can be written, and the
        // service manager's administrator flag. A later hklm_writable line still wins because pass
        // 1 applies keys in file order, so admin = false followed by hklm_writable = true leaves
        // HKLM writable.
        system.tokenGroups = admin ? AdministratorTokenGroups() : StandardUserTokenGroups();
        machine.registryState().localMachineWritable = admin;
        machine.Services().SetAdministrator(admin);
        return true;
    }
    if (key == "wow64") return Bool(v, system.wow64, why);
    if (key == "ac_power") {
        // The three words map to the status byte values 1, 0 and 255; any other word is refused.
        if (v == "online") system.power.acLineStatus = 1;
        else if (v == "offline") system.power.acLineStatus = 0;
        else if (v == "unknown") system.power.acLineStatus = 255;
        else {
            why = "expected online, offline or unknown";
            return false;
        }
        return true;
    }
    if (key == "battery_flag") return Byte(v, system.power.batteryFlag, why);
    if (key == "power_readable") return Bool(v, system.powerReadable, why);
    if (key == "computer_name") return Text(v, 63, system.computerName, why);
    if (key == "windows_directory") return Text(v, 259, system.windowsDirectory, why);
    if (key == "system_directory") return Text(v, 259, system.systemDirectory, why);
    if (key == "temp_directory") return Text(v, 259, system.tempDirectory, why);
    if (key == "program_directory") return Text(v, 259, system.programDirectory, why);
    if (key == "hklm_writable") return Bool(v, machine.registryState().localMachineWritable, why);
    if (key == "shutdown_privilege") return Bool(v, system.shutdownPrivilegeHeld, why);
    if (key == "exit_windows_accepted") return Bool(v, system.exitWindowsAccepted, why);
    if (key == "shell_succeeds") return Bool(v, system.shellSucceeds, why);
    if (key == "storage_bus") return Bool(v, storage.bus, why);
    if (key == "nodata_lost") return Bool(v, storage.noDataLost, why);
    if (key == "fixed_disks") {
        std::vector<char> letters;
        // Spaces and commas separate letters and are dropped, every other character must be a
        // letter, and letters are upper-cased: "c, d" gives C and D. An empty value gives an empty
        // list, and a repeated letter is kept as written.
        for (char c : v) {
            if (c == ' ' || c == ',') continue;
            if (!std::isalpha(static_cast<unsigned char>(c))) {
                why = "expected drive letters, such as C D";
                return false;
            }
            letters.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
        }
        // The list is built locally and replaced only once the whole value has passed, so a
        // refused value leaves the earlier list as it was.
        storage.fixedDisks = letters;
        return true;
    }
    unknown = true;
    why = "unknown key";
    return false;
}

bool LoadMachine(const IniSection& section, Context& context) {
    // Every duplicate key is refused before any key is applied, so a section with a repeated key
    // changes nothing in the machine.
    std::set<std::string> seen;
    for (const auto& entry : section.entries) {
        if (!seen.insert(entry.key).second) return context.Fail(entry.line, entry.key, "given twice");
    }
    // The Windows version first: the other keys change single facts of it.
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& entry : section.entries) {
            // Pass 0 applies only windows and pass 1 applies every other key in file order, so a
            // windows line written last is still applied first.
            if ((entry.key == "windows") != (pass == 0)) continue;
            bool unknown = false;
            std::string why;
            if (!ApplyMachineKey(entry, context.machine, unknown, why)) return context.Fail(entry.line, entry.key, why);
        }
    }
    return true;
}

// Reads one [drive <letter>] section into a DriveSection, validates it and adds the drive under
// that letter; index is the section's position among the drive sections.
bool LoadDrive(const IniSection& section, int index, Context& context) {
    const std::string& letter = section.argument;
    if (letter.size() != 1 || !std::isalpha(static_cast<unsigned char>(letter[0])))
        return context.Fail(section.line, "", "a drive section is [drive <letter>]");
    DriveSection drive;
    drive.baseDirectory = context.baseDirectory;
    std::set<std::string> seen;
    for (const auto& entry : section.entries) {
        // A repeated key is refused unless the table marks it as repeating; an unknown key passes
        // this check on first use and is then refused by ApplyDriveKey.
        if (!seen.insert(entry.key).second && !DriveKeyRepeats(entry.key))
            return context.Fail(entry.line, entry.key, "given twice");
        bool unknown = false;
        std::string why;
        if (!ApplyDriveKey(entry.key, entry.value, drive, unknown, why)) return context.Fail(entry.line, entry.key, why);
    }
    std::string why;
    // Checks that depend on several keys, and the reading of flash_file, run only after the last
    // key, so the order of lines does not matter to them.
    if (!FinishDriveSection(drive, why)) return context.Fail(section.line, "", why);
    // Without an address key the drive answers at port 1, path 0, target equal to its index, lun
    // 0, so the third drive section gets 1:0:2:0. The none and fails forms also set addressGiven,
    // so they keep their query mode.
    if (!drive.addressGiven) drive.address = {1, 0, static_cast<std::uint8_t>(index), 0};
    // AddDrive returns false for a letter already in use, which is reported as a duplicate letter.
    if (!context.machine.AddDrive(letter[0], std::move(drive.config), drive.query, drive.address))
        return context.Fail(section.line, "", "drive letter " + letter + " given twice");
    return true;
}

// Puts one file into the machine's file store from a [file <path>] section. Exactly one of from,
// text and fill must appear, counted over all lines, so two from lines, or from together with
// text, are refused at the end even though each line parsed.
bool LoadFile(const IniSection& section, Context& context) {
    if (section.argument.empty()) return context.Fail(section.line, "", "a file section is [file <path>]");
    std::vector<std::uint8_t> data;
    int sources = 0;
    bool readOnly = false;
    std::uint8_t fill = 0;
    std::uint32_t size = 0;
    bool fillGiven = false;
    for (const auto& entry : section.entries) {
        std::string why;
        bool ok = true;
        if (entry.key == "from") {
            ++sources;
            std::string reason;
            // The host file is taken relative to the scenario's folder and capped at
            // kHostFileLimit bytes; it is read at once, before the source count is checked.
            ok = ReadHostFile(entry.value, context.baseDirectory, data, kHostFileLimit, &reason);
            if (!ok) why = "'" + entry.value + "' cannot be read: " + reason;
        } else if (entry.key == "text") {
            ++sources;
            // text stores the value's characters as bytes, with no line end added.
            data.assign(entry.value.begin(), entry.value.end());
        } else if (entry.key == "fill") {
            ++sources;
            fillGiven = true;
            ok = Byte(entry.value, fill, why);
        } else if (entry.key == "size") {
            // size must parse and be at most 64 MiB; when Size succeeded but the number is too
            // large, why is still empty and gets the limit message.
            ok = Size(entry.value, size, why) && size <= 64 * 1024 * 1024;
            if (!ok && why.empty()) why = "at most 64M";
        } else if (entry.key == "read_only") {
            ok = Bool(entry.value, readOnly, why);
        } else {
            return context.Fail(entry.line, entry.key, "unknown key");
        }
        if (!ok) return context.Fail(entry.line, entry.key, why);
    }
    if (sources != 1) return context.Fail(section.line, "", "a file needs exactly one of from, text or fill");
    // size only shapes fill files: fill = 0 with size = 16 gives sixteen zero bytes, and fill
    // without size gives an empty file. With from or text a size line has no effect.
    if (fillGiven) data.assign(size, fill);
    context.machine.Files().Put(section.argument, std::move(data));
    // SetReadOnly is called even when read_only is absent, then with false.
    context.machine.Files().SetReadOnly(section.argument, readOnly);
    return true;
}

// Splits "<type>:<data>" at the first colon, so the data may itself hold colons: "sz:C:\Temp"
// stores the string "C:\Temp".
bool RegistryValueOf(const std::string& text, os::RegistryValue& value, std::string& why) {
    const auto colon = text.find(':');
    const std::string type = text.substr(0, colon);
    const std::string data = colon == std::string::npos ? "" : text.substr(colon + 1);
    if (colon == std::string::npos) {
        why = "expected <type>:<data> with type sz, expand, dword, multi or binary";
        return false;
    }
    if (type == "sz") value = os::RegistryValue::String(data);
    else if (type == "expand") value = os::RegistryValue::ExpandString(data);
    else if (type == "dword") {
        std::uint64_t n = 0;
        // A dword takes an unsigned number no larger than 0xFFFFFFFF.
        if (!Unsigned(data, 0xFFFFFFFF, n, why)) return false;
        value = os::RegistryValue::Dword(static_cast<std::uint32_t>(n));
    } else if (type == "multi") {
        std::vector<std::string> strings;
        std::size_t start = 0;
        // Splits at every bar and keeps empty pieces: "a||b" gives a, an empty string and b, and
        // "a|" gives a and an empty string.
        for (std::size_t bar = data.find('|'); ; bar = data.find('|', start)) {
            strings.push_back(data.substr(start, bar - start));
            if (bar == std::string::npos) break;
            start = bar + 1;
        }
        // Empty data would otherwise give one empty string; clearing it makes "multi:" store an
        // empty list.
        if (data.empty()) strings.clear();
        value = os::RegistryValue::MultiString(strings);
    } else if (type == "binary") {
        std::string digits;
        // Spaces are dropped, so "01 ff 20" reads as three bytes; an odd digit count or a HexBytes
        // failure is reported with one general message.
        for (char c : data) if (c != ' ') digits += c;
        std::vector<std::uint8_t> bytes;
        if (digits.size() % 2 != 0 || !HexBytes(digits, digits.size() / 2, bytes, why)) {
            why = "expected hexadecimal bytes";
            return false;
        }
        value = os::RegistryValue::Binary(bytes);
    } else {
        why = "unknown value type '" + type + "' (sz, expand, dword, multi, binary)";
        return false;
    }
    return true;
}

// Creates the key named by [registry HKLM\...] or [registry HKCU\...], even when the section has
// no entries, then stores each entry as a value of that key.
bool LoadRegistry(const IniSection& section, Context& context) {
    const std::string& key = section.argument;
    os::RegistryRoot root;
    std::string path;
    if (key.rfind("HKLM\\", 0) == 0) root = os::RegistryRoot::LocalMachine;
    else if (key.rfind("HKCU\\", 0) == 0) root = os::RegistryRoot::CurrentUser;
    else return context.Fail(section.line, "", "a registry section is [registry HKLM\\<path>] or [registry HKCU\\<path>]");
    // Both prefixes are five characters long, so "HKLM\Software\X" leaves the path "Software\X".
    path = key.substr(5);
    RegistryState& registry = context.machine.registryState();
    registry.CreateKey(root, path);
    for (const auto& entry : section.entries) {
        os::RegistryValue value;
        std::string why;
        if (!RegistryValueOf(entry.value, value, why)) return context.Fail(entry.line, entry.key, why);
        // The name @ stands for the key's default value, stored under the empty name. A repeated
        // name is simply set again by the later line.
        registry.Set(root, path, entry.key == "@" ? "" : entry.key, value);
    }
    return true;
}

}  // namespace

// Builds "file:line: key: message". The line part is left out when line is 0 and the key part when
// key is empty, so {"a.ini", 0, "", "cannot be read: x"} gives "a.ini: cannot be read: x".
std::string ScenarioError::Text() const {
    // Line 0 stands for the whole file.
    std::string text = file + (line > 0 ? ":" + std::to_string(line) : "") + ": ";
    if (!key.empty()) text += key + ": ";
    return text + message;
}


// Makes the named directory and every parent on the way, then sets its writable_by_others flag.
// That flag is the only key and may be given once.
bool LoadDirectory(const IniSection& section, Context& context) {
    if (section.argument.empty()) return context.Fail(section.line, "", "a directory section is [directory <path>]");
    bool writableByOthers = false;
    bool given = false;
    for (const auto& entry : section.entries) {
        std::string why;
        if (entry.key != "writable_by_others") return context.Fail(entry.line, entry.key, "unknown key");
        // exchange returns the previous value of given, so a second writable_by_others line is
        // refused.
        if (std::exchange(given, true)) return context.Fail(entry.line, entry.key, "given twice");
        if (!scenario_values::Bool(entry.value, writableByOthers, why)) return context.Fail(entry.line, entry.key, why);
    }
    // Parents first, so "[directory C:\\A\\B]" alone makes both.
    std::string path;
    // Each pass finds the next separator after the previous one, starting at position 1, so a
    // leading separator is never a cut point: "C:\A\B" makes "C:", then "C:\A", then "C:\A\B", and
    // the loop ends once find returns npos.
    std::size_t at = 0;
    const std::string& full = section.argument;
    while (at != std::string::npos) {
        at = full.find_first_of("\\/", at + 1);
        path = full.substr(0, at);
        if (!context.machine.Files().MakeDirectory(path))
            return context.Fail(section.line, "", "directory " + path + " cannot be made (a file of that name?)");
    }
    // The flag is set only on the full path; the parents made above are not passed to
    // SetWritableByOthers.
    context.machine.Files().SetWritableByOthers(full, writableByOthers);
    return true;
}

// Adds one service from a [service <name>] section, in which each key may appear once. The service
// is stopped unless state = running, and start_fails is recorded after Add succeeds.
bool LoadService(const IniSection& section, Context& context) {
    if (section.argument.empty()) return context.Fail(section.line, "", "a service section is [service <name>]");
    os::ServiceConfig config{.name = section.argument};
    bool running = false;
    bool startFails = false;
    std::set<std::string> seen;
    for (const auto& entry : section.entries) {
        if (!seen.insert(entry.key).second) return context.Fail(entry.line, entry.key, "given twice");
        std::string why;
        std::uint64_t number = 0;
        bool ok = true;
        if (entry.key == "display_name") {
            config.displayName = entry.value;
        } else if (entry.key == "binary") {
            config.binaryPath = entry.value;
        } else if (entry.key == "type" || entry.key == "start" || entry.key == "error_control") {
            ok = scenario_values::Unsigned(entry.value, 0xFFFFFFFF, number, why);
            // One parse serves all three numeric keys. The reference picks the field by key name,
            // and a refused number leaves that field unchanged.
            auto& field = entry.key == "type" ? config.serviceType : entry.key == "start" ? config.startType : config.errorControl;
            if (ok) field = static_cast<std::uint32_t>(number);
        } else if (entry.key == "state") {
            // why is set before the result is known, but it is read only when ok is false.
            ok = entry.value == "running" || entry.value == "stopped";
            why = "state is running or stopped";
            running = entry.value == "running";
        } else if (entry.key == "start_fails") {
            ok = scenario_values::Bool(entry.value, startFails, why);
        } else {
            ok = false;
            why = "unknown key";
        }
        if (!ok) return context.Fail(entry.line, entry.key, why);
    }
    auto& services = context.machine.Services();
    // Add returns false for a name already added, which is reported as a duplicate service.
    if (!services.Add(config, running ? os::ServiceState::Running : os::ServiceState::Stopped))
        return context.Fail(section.line, "", "service " + config.name + " given twice");
    services.SetStartFails(config.name, startFails);
    return true;
}

// Checks the INI syntax first, and a syntax error carries the parser's line. Each section then
// goes to its loader in file order, so a later section works on the state earlier ones left.
// [machine] may appear once, any other section name may repeat, and drives are numbered in order
// for their default addresses.
bool LoadScenarioText(const std::string& text, const std::string& fileName, const std::string& baseDirectory,
                      Machine& machine, ScenarioError& error) {
    Context context{fileName, baseDirectory, machine, error};
    std::vector<IniSection> sections;
    int line = 0;
    std::string why;
    if (!ParseIni(text, sections, line, why)) return context.Fail(line, "", why);
    // Gives the port, ide, kernel and device loaders the same error path as Context.Fail, so their
    // errors also land in error.
    const ScenarioFail fail = [&context](int line, const std::string& key, const std::string& message) {
        return context.Fail(line, key, message);
    };
    bool machineSeen = false;
    int driveIndex = 0;
    for (const auto& section : sections) {
        bool ok = true;
        if (section.name == "machine") {
            if (machineSeen) return context.Fail(section.line, "", "[machine] given twice");
            machineSeen = true;
            ok = LoadMachine(section, context);
        } else if (section.name == "drive") {
            // driveIndex counts only drive sections, starting at 0.
            ok = LoadDrive(section, driveIndex++, context);
        } else if (section.name == "file") {
            ok = LoadFile(section, context);
        } else if (section.name == "registry") {
            ok = LoadRegistry(section, context);
        } else if (section.name == "directory") {
            ok = LoadDirectory(section, context);
        } else if (section.name == "service") {
            ok = LoadService(section, context);
        } else if (section.name == "port") {
            ok = LoadPortUnit(section, machine, fail);
        } else if (section.name == "ide" || section.name == "kernel" || section.name == "device") {
            ok = section.name == "ide"      ? LoadIdePosition(section, machine, fail)
                 : section.name == "kernel" ? LoadKernelDriver(section, machine, fail)
                                            : LoadDevice(section, machine, fail);
        } else {
            return context.Fail(section.line, "", "unknown section [" + section.name + "]");
        }
        // The loader has already filled error, so the load just stops here.
        if (!ok) return false;
    }
    return true;
}

bool LoadScenario(const std::string& path, Machine& machine, ScenarioError& error) {
    std::vector<std::uint8_t> bytes;
    std::string reason;
    if (!ReadHostFile(path, "", bytes, kHostFileLimit, &reason)) {
        error = {path, 0, "", "cannot be read: " + reason};
        return false;
    }
    // For a bare name such as "s.ini" the parent is empty, and ReadHostFile then leaves relative
    // paths inside the file unchanged.
    const std::string base = std::filesystem::path(path).parent_path().string();
    return LoadScenarioText(std::string(bytes.begin(), bytes.end()), path, base, machine, error);
}

}  // namespace sim
