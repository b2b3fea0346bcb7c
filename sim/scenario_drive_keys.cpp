/*
 * Turns the key/value lines of a [drive] section into a DriveSection by table lookup.
 * ApplyDriveKey finds the key's row in kDriveKeys and calls its parser, which writes into the
 * section's DriveConfig or its side fields and sets why on refusal. DriveKeyRepeats reads the same
 * table to tell the caller which keys may appear more than once; those keys append to lists
 * instead of overwriting a field. After the last key, FinishDriveSection checks values that depend
 * on one another and reads the flash image through ReadHostFile, which the file loader also uses
 * for host files.
 */
#include "sim/scenario_drive_keys.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "sim/scenario_values.h"

namespace sim {
namespace {

using namespace scenario_values;
using V = const std::string&;
using S = DriveSection&;
using W = std::string&;
using Apply = bool (*)(V, S, W);

// One table row: the key name, whether the key may be repeated within a section, and the parser
// that applies its value.
struct DriveKey {
    const char* name;
    bool repeats;
    Apply apply;
};

// Reads a byte-sized number, under a name the table rows share.
bool Number8(V v, std::uint8_t& out, W why) { return Byte(v, out, why); }

// Matches the value exactly against the listed words, case included, so "SATA" is refused.
bool Bus(V v, S s, W why) {
    static const std::pair<const char*, BusType> kBuses[] = {
        {"atapi", BusType::Atapi}, {"ata", BusType::Ata}, {"sata", BusType::Sata}, {"usb", BusType::Usb}, {"scsi", BusType::Scsi}};
    for (const auto& [name, bus] : kBuses) {
        if (v == name) {
            s.config.bus = bus;
            return true;
        }
    }
    why = "expected atapi, ata, sata, usb or scsi";
    return false;
}

// Accepts none or fails as query modes without an address, or four numbers of at most 255
// separated by colons. addressGiven is set for all three forms, so LoadDrive replaces none of them
// with its default.
bool Address(V v, S s, W why) {
    s.addressGiven = true;
    if (v == "none") {
        s.query = AddressQuery::NoAddress;
        return true;
    }
    if (v == "fails") {
        s.query = AddressQuery::Fails;
        return true;
    }
    std::vector<std::uint64_t> parts;
    std::string spaced = v;
    // Colons become spaces so NumberList can read the parts: "1:0:2:0" becomes "1 0 2 0" and gives
    // four bytes in port, path, target, lun order. Three or five parts are refused.
    for (char& c : spaced) c = c == ':' ? ' ' : c;
    if (!NumberList(spaced, 0xFF, parts, why) || parts.size() != 4) {
        why = "expected port:path:target:lun, none or fails";
        return false;
    }
    s.query = AddressQuery::Answers;
    s.address = {static_cast<std::uint8_t>(parts[0]), static_cast<std::uint8_t>(parts[1]),
                 static_cast<std::uint8_t>(parts[2]), static_cast<std::uint8_t>(parts[3])};
    return true;
}

// Needs exactly four hexadecimal bytes and copies them into the fixed array.
bool FourBytes(V v, std::array<std::uint8_t, 4>& out, W why) {
    std::vector<std::uint8_t> bytes;
    if (!HexBytes(v, 4, bytes, why)) return false;
    std::copy(bytes.begin(), bytes.end(), out.begin());
    return true;
}

bool Range(V v, S s, W why) {
    // The first range line of a section clears the ranges the config started with, so the
    // section's lines replace them rather than add to them; range = none alone leaves the list
    // empty. Each later line appends one record.
    if (!s.rangesGiven) s.config.ranges.clear();
    s.rangesGiven = true;
    if (v == "none") return true;
    RangeRecord record;
    if (!RangeValue(v, record, why)) return false;
    // The limit is checked after parsing, so a fourteenth record is refused even when it parses.
    if (s.config.ranges.size() == 13) {
        why = "at most 13 range records fit the extended inquiry";
        return false;
    }
    s.config.ranges.push_back(record);
    return true;
}

// Replaces the whole profile list with numbers of at most 0xFFFF each.
bool Profiles(V v, S s, W why) {
    std::vector<std::uint64_t> numbers;
    if (!NumberList(v, 0xFFFF, numbers, why)) return false;
    s.config.profiles.assign(numbers.begin(), numbers.end());
    return true;
}

bool Format(V v, S s, W why) {
    static const std::pair<const char*, BackgroundFormat> kStates[] = {{"none", BackgroundFormat::None},
                                                                        {"stopped", BackgroundFormat::Stopped},
                                                                        {"running", BackgroundFormat::Running},
                                                                        {"completed", BackgroundFormat::Completed}};
    for (const auto& [name, state] : kStates) {
        if (v == name) {
            s.config.backgroundFormat = state;
            return true;
        }
    }
    why = "expected none, stopped, running or completed";
    return false;
}

bool InfoWords(V v, S s, W why) {
    std::vector<std::uint64_t> numbers;
    // Needs exactly six numbers of at most 0xFFFF each; any NumberList error is replaced by this
    // message.
    if (!NumberList(v, 0xFFFF, numbers, why) || numbers.size() != 6) {
        why = "expected six 16-bit numbers";
        return false;
    }
    for (std::size_t i = 0; i < 6; ++i) s.config.infoWords[i] = static_cast<std::uint16_t>(numbers[i]);
    return true;
}

// ORs together the bits of each named family, so "checked, tagged" gives kFamilyChecked |
// kFamilyTagged and all gives kAllFamilies. The result replaces the earlier families, and a value
// made only of separators gives zero.
bool Families(V v, S s, W why) {
    static const std::pair<const char*, std::uint32_t> kNames[] = {
        {"writebuffer", kFamilyWriteBuffer}, {"checked", kFamilyChecked}, {"tagged", kFamilyTagged},
        {"fixedtag", kFamilyFixedTag},       {"imagetag", kFamilyImageTag}, {"modeltag", kFamilyModelTag},
        {"all", kAllFamilies}};
    std::uint32_t families = 0;
    std::string word;
    // A trailing space makes the last word get checked too, since a word is only checked when a
    // separator follows it.
    std::string spaced = v + " ";
    for (char c : spaced) {
        if (c != ' ' && c != ',') {
            word += c;
            continue;
        }
        // Runs of separators give empty words, which are skipped.
        if (word.empty()) continue;
        bool known = false;
        for (const auto& [name, bit] : kNames) {
            if (word == name) {
                families |= bit;
                known = true;
            }
        }
        if (!known) {
            why = "unknown family '" + word + "' (writebuffer, checked, tagged, fixedtag, imagetag, modeltag, all)";
            return false;
        }
        word.clear();
    }
    s.config.families = families;
    return true;
}

// Unlike Text, demands the exact length: a model_tag must be nine characters, no more and no
// fewer.
bool Tag(V v, std::size_t length, std::string& out, W why) {
    if (v.size() != length) {
        why = "expected exactly " + std::to_string(length) + " characters";
        return false;
    }
    out = v;
    return true;
}

// Appends one parsed fault, so each repeated fault line adds one entry.
bool Fault(V v, std::vector<CommandFault>& list, W why) {
    CommandFault fault;
    if (!CommandFaultValue(v, fault, why)) return false;
    list.push_back(fault);
    return true;
}

// Searched linearly by FindKey, which returns the first row whose name matches. Rows marked true
// may repeat in a section and append to lists; the other rows overwrite a single field.
constexpr DriveKey kDriveKeys[] = {
    {"address", false, Address},
    {"vendor", false, [](V v, S s, W why) { return Text(v, 8, s.config.vendor, why); }},
    {"product", false, [](V v, S s, W why) { return Text(v, 16, s.config.product, why); }},
    {"revision", false, [](V v, S s, W why) { return Text(v, 4, s.config.revision, why); }},
    {"extended_revision", false, [](V v, S s, W why) { return Text(v, 7, s.config.extendedRevision, why); }},
    {"vendor_specific", false, [](V v, S s, W why) { return Text(v, 16, s.config.vendorSpecific, why); }},
    {"oem_tag", false, [](V v, S s, W why) { return Text(v, 4, s.config.oemTag, why); }},
    {"identity_from_flash", false, [](V v, S s, W why) { return Bool(v, s.config.identityFromFlash, why); }},
    {"bus", false, Bus},
    {"flash_size", false, [](V v, S s, W why) { return Size(v, s.config.flashSize, why); }},
    {"flash_fill", false, [](V v, S s, W why) { return Number8(v, s.config.flashFill, why); }},
    {"flash_file", false, [](V v, S s, W) { s.flashFile = v; return true; }},
    {"flash_id", false, [](V v, S s, W why) { return FourBytes(v, s.config.flashId, why); }},
    {"boot_area_size", false, [](V v, S s, W why) { return Size(v, s.config.bootAreaSize, why); }},
    {"extended_inquiry", false, [](V v, S s, W why) { return Bool(v, s.config.extendedInquiry, why); }},
    {"format_tag", false, [](V v, S s, W why) { return Text(v, 8, s.config.formatTag, why); }},
    {"extended_length", false, [](V v, S s, W why) {
         std::uint64_t n = 0;
         if (!Unsigned(v, 0xFFFF, n, why)) return false;
         s.config.extendedLength = static_cast<std::uint16_t>(n);
         return true;
     }},
    {"bank_modulus", false, [](V v, S s, W why) { return Number8(v, s.config.bankModulus, why); }},
    {"transfer_flags", false, [](V v, S s, W why) { return Number8(v, s.config.transferFlags, why); }},
    {"encryption", false, [](V v, S s, W why) { return Number8(v, s.config.encryption, why); }},
    {"range", true, Range},
    {"boot_version", false, [](V v, S s, W why) { return Text(v, 4, s.config.bootVersion, why); }},
    {"key_tail", false, [](V v, S s, W why) {
         std::vector<std::uint8_t> bytes;
         // key_tail needs exactly twelve hexadecimal bytes, which fill keyTail from its start.
         if (!HexBytes(v, 12, bytes, why)) return false;
         std::copy(bytes.begin(), bytes.end(), s.config.keyTail.begin());
         return true;
     }},
    {"revision_scheme", false, [](V v, S s, W why) {
         // Only these two words are accepted; plain maps to Plain and structured to Structured.
         if (v != "structured" && v != "plain") {
             why = "expected structured or plain";
             return false;
         }
         s.config.revisionScheme = v == "plain" ? RevisionScheme::Plain : RevisionScheme::Structured;
         return true;
     }},
    {"buffer_f0", false, [](V v, S s, W why) { return Bool(v, s.config.bufferF0, why); }},
    {"long_flash_reads", false, [](V v, S s, W why) { return Bool(v, s.config.longFlashReads, why); }},
    {"loader", false, [](V v, S s, W why) {
         // Any word other than tray or slot is refused before the field changes.
         if (v != "tray" && v != "slot") {
             why = "expected tray or slot";
             return false;
         }
         s.config.loader = v == "slot" ? LoadingMechanism::Slot : LoadingMechanism::Tray;
         return true;
     }},
    {"profiles", false, Profiles},
    {"disc_profile", false, [](V v, S s, W why) {
         std::uint64_t n = 0;
         if (!Unsigned(v, 0xFFFF, n, why)) return false;
         s.config.discProfile = static_cast<std::uint16_t>(n);
         return true;
     }},
    {"disc", false, [](V v, S s, W why) { return Bool(v, s.config.discPresent, why); }},
    {"tray_open", false, [](V v, S s, W why) { return Bool(v, s.config.trayOpen, why); }},
    {"take_disc_on_eject", false, [](V v, S s, W why) { return Bool(v, s.config.takeDiscOnEject, why); }},
    {"read_capabilities", false, [](V v, S s, W why) { return Number8(v, s.config.readCapabilities, why); }},
    {"write_capabilities", false, [](V v, S s, W why) { return Number8(v, s.config.writeCapabilities, why); }},
    {"background_format", false, Format},
    {"strap", false, [](V v, S s, W why) {
         bool set = false;
         // Written as a boolean and stored as the number 1 or 0.
         if (!Bool(v, set, why)) return false;
         s.config.strap = set ? 1 : 0;
         return true;
     }},
    {"info_words", false, InfoWords},
    {"families", false, Families},
    {"tagged_unlock_tag", false, [](V v, S s, W why) { return Tag(v, 4, s.config.taggedUnlockTag, why); }},
    {"fixed_mode_tag", false, [](V v, S s, W why) { return Tag(v, 4, s.config.fixedModeTag, why); }},
    {"image_mode_tag", false, [](V v, S s, W why) { return Tag(v, 4, s.config.imageModeTag, why); }},
    {"model_tag", false, [](V v, S s, W why) { return Tag(v, 9, s.config.modelTag, why); }},
    {"closing_guard", false, [](V v, S s, W why) {
         std::vector<std::uint8_t> bytes;
         // Exactly two hexadecimal bytes, kept in the order written.
         if (!HexBytes(v, 2, bytes, why)) return false;
         s.config.closingGuard = {bytes[0], bytes[1]};
         return true;
     }},
    {"latency_ms", false, [](V v, S s, W why) {
         // The parsed number is divided by 1000, so latency_ms = 250 stores 0.25 in
         // latencySeconds.
         if (!Seconds(v, s.config.latencySeconds, why)) return false;
         s.config.latencySeconds /= 1000.0;
         return true;
     }},
    {"commit_seconds", false, [](V v, S s, W why) { return Seconds(v, s.config.commitSeconds, why); }},
    {"reboot_seconds", false, [](V v, S s, W why) { return Seconds(v, s.config.rebootSeconds, why); }},
    {"spin_up_seconds", false, [](V v, S s, W why) { return Seconds(v, s.config.spinUpSeconds, why); }},
    {"unit_attention_at_start", false, [](V v, S s, W why) { return Bool(v, s.config.unitAttentionAtStart, why); }},
    // faults
    {"fail_command", true, [](V v, S s, W why) { return Fault(v, s.config.faults.failCommands, why); }},
    {"timeout_command", true, [](V v, S s, W why) { return Fault(v, s.config.faults.timeoutCommands, why); }},
    {"vanish_command", true, [](V v, S s, W why) { return Fault(v, s.config.faults.vanishCommands, why); }},
    {"lie_command", true, [](V v, S s, W why) { return Fault(v, s.config.faults.lieCommands, why); }},
    {"partial_command", true, [](V v, S s, W why) { return Fault(v, s.config.faults.partialCommands, why); }},
    {"flip_command", true, [](V v, S s, W why) { return Fault(v, s.config.faults.flipCommands, why); }},
    {"short_command", true, [](V v, S s, W why) { return Fault(v, s.config.faults.shortCommands, why); }},
    {"fail_sense", false, [](V v, S s, W why) { return SenseValue(v, s.config.faults.failSense, why); }},
    {"corrupt_readback", false, [](V v, S s, W why) {
         return Corruption(v, s.config.faults.corruptReadbacks, s.config.faults.corruptReadbacksAlways, why);
     }},
    {"corrupt_flash_read", false, [](V v, S s, W why) {
         return Corruption(v, s.config.faults.corruptFlashReads, s.config.faults.corruptFlashReadsAlways, why);
     }},
    {"unsteady_flash_address", false, [](V v, S s, W why) {
         std::uint64_t address = 0;
         // The address may be at most 0xFFFFFF, that is 24 bits.
         if (!Unsigned(v, 0xFFFFFF, address, why)) return false;
         s.config.faults.unsteadyFlashAddress = static_cast<std::uint32_t>(address);
         return true;
     }},
    {"refuse_commit", false, [](V v, S s, W why) { return Bool(v, s.config.faults.refuseCommit, why); }},
    {"lie_commit", false, [](V v, S s, W why) { return Bool(v, s.config.faults.lieCommit, why); }},
    {"report_flash_id", false, [](V v, S s, W why) {
         std::array<std::uint8_t, 4> id{};
         // Parsed into a local array first, so reportedFlashId is set only when all four bytes are
         // valid.
         if (!FourBytes(v, id, why)) return false;
         s.config.faults.reportedFlashId = id;
         return true;
     }},
    {"drop_after_commit", false, [](V v, S s, W why) { return Bool(v, s.config.faults.dropAfterCommit, why); }},
    {"unit_attention_forever", false, [](V v, S s, W why) { return Bool(v, s.config.faults.unitAttentionForever, why); }},
    {"disc_locked", false, [](V v, S s, W why) { return Bool(v, s.config.faults.discLocked, why); }},
    {"format_never_stops", false, [](V v, S s, W why) { return Bool(v, s.config.faults.formatNeverStops, why); }},
    {"open_error", false, [](V v, S s, W why) {
         std::uint64_t n = 0;
         // Any unsigned number that fits in 32 bits is accepted.
         if (!Unsigned(v, 0xFFFFFFFF, n, why)) return false;
         s.config.faults.openError = static_cast<std::uint32_t>(n);
         return true;
     }},
};

// Returns a pointer into the static table, or null when no row has this name.
const DriveKey* FindKey(const std::string& key) {
    for (const DriveKey& entry : kDriveKeys) {
        if (key == entry.name) return &entry;
    }
    return nullptr;
}

}  // namespace

// Sets unknown when the key has no row, so a caller can tell an unknown key from a refused value;
// otherwise returns the row parser's result.
bool ApplyDriveKey(const std::string& key, const std::string& value, DriveSection& section, bool& unknown, std::string& why) {
    const DriveKey* entry = FindKey(key);
    unknown = entry == nullptr;
    if (unknown) {
        why = "unknown key";
        return false;
    }
    return entry->apply(value, section, why);
}

// Also false for unknown keys, so LoadDrive's duplicate check lets them through to ApplyDriveKey,
// which refuses them.
bool DriveKeyRepeats(const std::string& key) {
    const DriveKey* entry = FindKey(key);
    return entry && entry->repeats;
}

// Reads a whole host file into out, joining a relative path to baseDirectory when one is given.
// Folders, other non-regular files, files larger than limit bytes, and failures of status, size,
// open or read all return false, with the reason stored in why when why is not null.
bool ReadHostFile(const std::string& path, const std::string& baseDirectory, std::vector<std::uint8_t>& out,
                  std::uint64_t limit, std::string* why) {
    const auto refuse = [why](std::string reason) {
        if (why != nullptr) *why = std::move(reason);
        return false;
    };
    std::filesystem::path file(path);
    if (file.is_relative() && !baseDirectory.empty()) file = std::filesystem::path(baseDirectory) / file;
    std::error_code error;
    // std::filesystem::status follows symbolic links, so a link to a regular file is accepted.
    const std::filesystem::file_status status = std::filesystem::status(file, error);
    if (error) return refuse(error.message());
    if (status.type() == std::filesystem::file_type::directory) return refuse("it is a folder");
    if (status.type() != std::filesystem::file_type::regular) return refuse("it is not a regular file");
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error) return refuse(error.message());
    // The size is checked before reading, so an oversize file is refused without being loaded.
    if (size > limit) return refuse("it is larger than " + std::to_string(limit) + " bytes");
    std::ifstream in(file, std::ios::binary);
    if (!in) return refuse(std::error_code(errno, std::generic_category()).message());
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Reading to the end sets only eof and fail; bad signals a real stream failure.
    if (in.bad()) return refuse("a read failed");
    return true;
}

// Runs after every key of the section has been applied, so these limits use the final flash_size
// and boot_area_size whatever order the lines came in.
bool FinishDriveSection(DriveSection& section, std::string& why) {
    DriveConfig& config = section.config;
    // Both bounds are inclusive: 65536 and 16777216 bytes are accepted, and 65535 is refused.
    if (config.flashSize < 64 * 1024 || config.flashSize > 16 * 1024 * 1024) {
        why = "flash_size must lie between 64K and 16M";
        return false;
    }
    if (config.bootAreaSize > config.flashSize) {
        why = "boot_area_size is larger than the flash";
        return false;
    }
    if (!section.flashFile.empty()) {
        std::string reason;
        // The flash size is the read limit, so a larger image is refused before it is read; a
        // smaller image is accepted, leaving flashContents shorter than flashSize.
        if (!ReadHostFile(section.flashFile, section.baseDirectory, config.flashContents, config.flashSize, &reason)) {
            why = "flash_file '" + section.flashFile + "' is not a readable regular file of at most the flash's size (" +
                  reason + ")";
            return false;
        }
        // Checks the bytes actually read, on top of the size reported before reading.
        if (config.flashContents.size() > config.flashSize) {
            why = "flash_file '" + section.flashFile + "' is larger than the flash";
            return false;
        }
    }
    return true;
}

}  // namespace sim
