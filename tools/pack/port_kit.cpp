/*
 * Locates the port-I/O kit area in an executable's bytes, resets and fills it from the manifest's
 * library and driver paths, and describes it for a dump. The kKitFiles table drives both filling
 * and dumping, in its order: library first, then driver. Each entry ties a kit file to its
 * manifest key, its display name and its slot size.
 */
#include "port_kit.h"

#include <algorithm>
#include <cstdio>
#include <functional>

#include "packer.h"

namespace pack {

namespace {

// Compares each character as an unsigned byte, so texts with bytes above 127 match whatever the
// signedness of char.
bool TextAt(const std::vector<std::uint8_t>& file, std::size_t at, std::string_view text) {
    return at + text.size() <= file.size() && std::equal(text.begin(), text.end(), file.begin() + static_cast<std::ptrdiff_t>(at),
                                                         [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; });
}

struct KitFileEntry {
    common::KitFile file;
    const char* manifestKey;
    const char* shownAs;
    std::size_t slotSize;
};
constexpr KitFileEntry kKitFiles[] = {
    {common::KitFile::Library, "library", "library", common::kKitLibrarySlotSize},
    {common::KitFile::Driver, "driver", "NT driver", common::kKitDriverSlotSize},
};

const std::string& PathOf(const Manifest& manifest, common::KitFile file) {
    return file == common::KitFile::Library ? manifest.portKitLibrary : manifest.portKitDriver;
}

}  // namespace

std::optional<std::size_t> FindPortKitArea(const std::vector<std::uint8_t>& file) {
    // Each rejected hit resumes the search one byte after it, so overlapping candidates are still
    // tried.
    const auto key = std::boyer_moore_horspool_searcher(common::kPortIoKitKey.begin(), common::kPortIoKitKey.end());
    for (auto from = file.begin();;) {
        const auto found = std::search(from, file.end(), key);
        if (found == file.end()) return std::nullopt;
        const auto at = static_cast<std::size_t>(found - file.begin());
        // The whole area must lie inside the file before its size keys are read.
        if (at + sizeof(common::PortIoKitArea) <= file.size() &&
            TextAt(file, at + offsetof(common::PortIoKitArea, LibrarySizeKey), common::kKitLibrarySizeKey) &&
            TextAt(file, at + offsetof(common::PortIoKitArea, DriverSizeKey), common::kKitDriverSizeKey)) {
            return at;
        }
        from = found + 1;
    }
}

bool ApplyPortKit(const Manifest& manifest, common::PortIoKitArea& area, std::string& error) {
    // The reset comes first, so a kit file the manifest leaves unnamed ends up empty rather than
    // keeping earlier contents.
    common::FillEmptyPortIoKitArea(area);
    for (const KitFileEntry& entry : kKitFiles) {
        const std::string& path = PathOf(manifest, entry.file);
        if (path.empty()) continue;
        std::vector<std::uint8_t> bytes;
        if (!ReadFile(path, bytes, error)) return false;
        // An empty file is refused just like one that SetKitFileImage rejects, which matches the
        // "1 to slot size" range in the message.
        if (bytes.empty() || !common::SetKitFileImage(area, entry.file, bytes)) {
            error = path + ": the port-I/O kit's " + entry.manifestKey + " of " + std::to_string(bytes.size()) +
                    " bytes does not fit its slot (1 to " + std::to_string(entry.slotSize) + " bytes)";
            return false;
        }
    }
    return true;
}

std::string DumpPortKit(const common::PortIoKitArea& area) {
    std::string text = "Port-I/O kit\n";
    for (const KitFileEntry& entry : kKitFiles) {
        const auto image = common::KitFileImage(area, entry.file);
        char line[128];
        if (image.empty()) {
            std::snprintf(line, sizeof line, "  %s: none (the port back-end finds port I/O unusable)\n", entry.shownAs);
        } else {
            std::uint32_t sum = 0;
            // A rolling checksum, sum times 31 plus each byte, wrapping modulo 2^32. The bytes 1
            // and 2 give 1 * 31 + 2 = 33.
            for (std::uint8_t byte : image) sum = sum * 31 + byte;
            std::snprintf(line, sizeof line, "  %s: %zu bytes, checksum %08X\n", entry.shownAs, image.size(),
                          static_cast<unsigned>(sum));
        }
        text += line;
    }
    return text;
}

}  // namespace pack
