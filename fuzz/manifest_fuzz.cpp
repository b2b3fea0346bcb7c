// The packaging manifest as the packer reads it: any text is refused with its line or read into
// a manifest, never a crash. The packer reads manifests from files, so each input is written to
// one first.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("zerfin-manifest-fuzz-" + std::to_string(::getpid()) + ".ini")).string();
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    pack::Manifest manifest;
    std::string error;
    pack::ReadManifest(path, manifest, error);
    return 0;
}
