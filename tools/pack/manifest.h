#pragma once
// The packaging manifest: a plain INI file naming what goes into the configuration block and the
// executable area (format in docs/packaging.md).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pack {

// A [rule ...] section of the manifest: one drive identification rule of the block.
struct RuleEntry {
    int group = 0;  // 0-based (slot 1 is group 0)
    int entry = 0;  // 0-based
    std::string low, high, vendor, product, extra;
};

// A [slot N] section of the manifest: one image slot and its image file.
struct SlotEntry {
    int slot = 0;  // 1..4
    std::string imagePath;  // resolved against the manifest's folder
    char slotClass = 'B';
    char slotKind = ' ';
    std::string newRevision;
    std::string newBootRevision;
    bool scramble = true;
    std::optional<std::uint32_t> start;  // image-area offset; none: placed after the previous image
    std::string slotBlockPath;           // 1024 bytes from a file, or ...
    std::uint32_t slotBlockSeed = 1;     // ... generated from this seed
};

// An [exe NAME] section of the manifest: a file for the executable area.
struct ExecutableEntry {
    std::size_t index = 0;  // position in the executable area's slot order
    std::string path;
};

// Option positions (1-based) of the two checks that prove an update after the commit: the flash
// read back against the image, and the revision the drive reports afterwards.
inline constexpr std::size_t kPostWriteCheckPosition = 18;
inline constexpr std::size_t kVerifyRevisionPosition = 23;

// The option string a manifest starts from: every option off except the two checks above, so a
// package proves its writes unless its manifest turns them off on purpose.
std::string DefaultOptions();

struct Manifest {
    std::string banner = "ZERFIN DRIVE UPDATE";
    bool postWriteStep = false;
    std::string version, title, date, model;
    std::uint32_t constraints = 4096;
    int trayCycles = 0;
    int edition = 0;
    std::string options = DefaultOptions();
    std::uint8_t flags = 0;
    bool encipher = false;
    bool backup = false;  // "backup = yes": option 30 on, the flash backed up before every write
    std::uint32_t keySeed = 1;
    std::vector<RuleEntry> rules;
    std::vector<SlotEntry> slots;  // ordered by slot number, 1..N without gaps
    std::vector<ExecutableEntry> executables;
    // The kernel drivers of the kernel-driver path ([kernel driver] nt = ..., 9x = ...); empty:
    // not packed.
    std::string kernelDriverNt;
    std::string kernelDriver9x;
    // The port-I/O kit of the port-level back-end ([port kit] library = ..., driver = ...); empty:
    // not packed.
    std::string portKitLibrary;
    std::string portKitDriver;
};

// Reads and checks a manifest. On failure returns false with "file:line: message" in `error`.
bool ReadManifest(const std::string& path, Manifest& manifest, std::string& error);

}  // namespace pack
