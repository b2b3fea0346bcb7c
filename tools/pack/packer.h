#pragma once
// Filling the configuration block and executable area of a built executable from a manifest,
// and showing what a packaged executable carries.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/config_block.h"
#include "common/flash_options.h"
#include "input_file.h"
#include "manifest.h"

namespace pack {

// Where the two regions stand inside an executable file's bytes.
struct RegionOffsets {
    std::size_t config = 0;
    std::size_t executables = 0;
};

// Finds the regions by their KEY texts: every candidate "FW_CONSTRAINTS=" is checked against the
// other keys at their fixed distances, so a stray copy of the text elsewhere is never taken.
std::optional<RegionOffsets> FindRegions(const std::vector<std::uint8_t>& file);

// Writes the manifest (with its image and executable files already read) into the regions:
// texts, rules, options, slots with their images (scrambled, then enciphered when asked), slot
// blocks, executable slots and the key table. The regions are first reset to the empty layout.
// False with a message when something does not fit or the result would be refused by the program.
// `warnings`, when given, receives the ProofWarnings of the packed options.
bool ApplyManifest(const Manifest& manifest, common::ConfigBlock& block, common::ExecutableArea& area, std::string& error,
                   std::vector<std::string>* warnings = nullptr);

// Reads `inputPath`, packs it with the manifest and writes `outputPath` (through a temporary
// file and a rename, so a failure leaves every existing file as it was).
bool PackExecutable(const std::string& manifestPath, const std::string& inputPath, const std::string& outputPath,
                    std::string& error, std::vector<std::string>* warnings = nullptr);

// What a package gives up when it turns off the checks that prove an update: one line per check
// that is off. Empty when both the post-write check and the revision check are on.
std::vector<std::string> ProofWarnings(const common::FlashOptions& options);

// The regions decoded with the program's own decoder, as readable text. Works on a copy, so the
// images in `block` stay as stored.
std::string DumpRegions(const common::ConfigBlock& block, const common::ExecutableArea& area);

}  // namespace pack
