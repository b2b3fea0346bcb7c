// The simulator's scenario loader: any scenario text is refused with its file, line and key or
// builds a machine, never a crash. File names in the text are taken from an empty folder, so
// only the loader's own checks decide what is read.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "sim/machine.h"
#include "sim/scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string folder = [] {
        const auto path = std::filesystem::temp_directory_path() / ("zerfin-scenario-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        return path.string();
    }();
    const std::string text(reinterpret_cast<const char*>(data), size);
    sim::Machine machine;
    sim::ScenarioError error;
    sim::LoadScenarioText(text, "fuzz.ini", folder, machine, error);
    return 0;
}
