#pragma once
// Reading the command line once at start-up, after the configuration block has been decoded:
// every switch here overrides the block's value. A parameter that names an existing file
// replaces the embedded firmware by that file (the external image).
//
// This class never shows anything: the outcomes that need a window (the help box, the end of
// the run) are returned to the caller, which shows the box and posts the terminate request.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/config_block.h"
#include "common/flash_options.h"
#include "os/files.h"

namespace app {

enum class CommandLineOutcome {
    Continue,        // go on with the start-up
    ShowHelpAndEnd,  // show the help box (the texts table's help rows), then end the run
    EndRun,          // an external file could not be opened or was not accepted: end the run silently
};

class CommandLine {
public:
    CommandLine(common::ConfigBlock& block, common::FlashOptions& options, os::Files& files)
        : block_(block), options_(options), files_(files) {}

    // Applies the parameters (UTF-8, without the program name) from the first to the last.
    // On an outcome other than Continue the rest of the line has not been read.
    CommandLineOutcome ParseCommandLine(const std::vector<std::string>& arguments);

    // Loads `path` as the external image into the image area at offset 0 and makes it slot 1
    // (BIN_START1 := 0, BIN_SIZE1 := bytes read, ImageCount := 1, ExternalImage := on), then takes
    // its revision and turns the revision rules into placeholders. False, with the block and
    // options untouched, when the file cannot be opened or its size is not accepted.
    bool LoadExternalImage(const std::string& path);

    // Looks for the drive's identification template in the first `size` bytes of the image area
    // and writes its revision into NEW_FW1. Templates that would reach past `size` are not taken.
    void ScanImageRevision(std::size_t size);

    // Turns every filled revision rule (first byte not "#") into the placeholder "#FLSH" + group
    // + entry with "#" in HighRevision, Vendor and Product.
    void ResetRevisionRules();

private:
    common::ConfigBlock& block_;
    common::FlashOptions& options_;
    os::Files& files_;
};

// How many leading bytes of an external file of `size` bytes form the image, given the file's
// last 16 bytes (fewer when the file is shorter): the whole file when those 16 bytes are all
// printable (0x21..0x7E, a text tag), else the size in whole KiB when it is 128, 256, 320, 512,
// 1024 or 2048 KiB. 0 when the file is refused, including when the length exceeds the image area.
std::size_t AcceptedImageLength(std::uint64_t size, const std::vector<std::uint8_t>& lastBytes);

}  // namespace app
