// The command line with an external image: the fuzz input is a list of parameters, one per line,
// up to a line that reads "--", and the bytes after it are the file "fw.bin" that a parameter may
// name. The external image is loaded into the image area, its revision scanned and the rules
// reset; whatever the parameters, the image must stay inside the area.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "fuzz/region_fixture.h"

namespace {

// One read-only file in memory; nothing else exists.
class MemoryFiles : public os::Files {
public:
    MemoryFiles(std::string name, std::vector<std::uint8_t> bytes) : name_(std::move(name)), bytes_(std::move(bytes)) {}

    bool Exists(const std::string& path) override { return path == name_; }
    bool Size(const std::string& path, std::uint64_t& size) override {
        if (path != name_) return false;
        size = bytes_.size();
        return true;
    }
    bool ReadAt(const std::string& path, std::uint64_t offset, std::size_t length,
                std::vector<std::uint8_t>& out) override {
        if (path != name_ || offset > bytes_.size()) return false;
        const std::size_t count = std::min<std::uint64_t>(length, bytes_.size() - offset);
        out.assign(bytes_.begin() + static_cast<std::ptrdiff_t>(offset),
                   bytes_.begin() + static_cast<std::ptrdiff_t>(offset + count));
        return true;
    }
    bool WriteAll(const std::string&, const std::vector<std::uint8_t>&, os::WriteRefusal& why) override {
        why = os::WriteRefusal::Failed;
        return false;
    }
    bool Remove(const std::string&) override { return false; }
    std::unique_ptr<os::AppendFile> OpenAppend(const std::string&, os::WriteRefusal& why) override {
        why = os::WriteRefusal::Failed;
        return nullptr;
    }
    bool DirectoryExists(const std::string&) override { return false; }
    bool MakeDirectory(const std::string&) override { return false; }
    bool Copy(const std::string&, const std::string&, bool) override { return false; }
    bool WritableByOthers(const std::string&) override { return true; }

private:
    std::string name_;
    std::vector<std::uint8_t> bytes_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> arguments;
    std::size_t at = 0;
    bool fileFollows = false;
    while (at < size && arguments.size() < 16) {
        const auto* end = static_cast<const std::uint8_t*>(std::memchr(data + at, '\n', size - at));
        const std::size_t next = end ? static_cast<std::size_t>(end - data) : size;
        std::string line(reinterpret_cast<const char*>(data + at), next - at);
        at = next + 1;
        if (line == "--") {
            fileFollows = true;
            break;
        }
        arguments.push_back(std::move(line));
    }
    std::vector<std::uint8_t> file;
    if (fileFollows && at < size) file.assign(data + at, data + size);

    // The regions are kept between inputs (4 MiB of image area per input would make the run
    // crawl): the block is reset from a pristine copy and the image bytes an input loaded are
    // cleared after it.
    static auto regions = fuzz::EmptyRegions();
    static const auto pristine = fuzz::EmptyRegions();
    common::ConfigBlock& block = regions->Config;
    std::memcpy(&block, &pristine->Config, offsetof(common::ConfigBlock, ImageArea));
    common::FlashOptions options;
    common::ConfigError error;
    if (!common::DecodeConfigBlock(block, options, error)) return 0;
    MemoryFiles files("fw.bin", std::move(file));
    app::CommandLine commandLine(block, options, files);
    commandLine.ParseCommandLine(arguments);
    fuzz::CheckImageSlots(block, options);
    if (options.ExternalImage) {
        const common::ImageSlot image = common::ImageSlotAt(block, 1);
        std::fill_n(image.start, image.size, std::uint8_t{0});
    }
    return 0;
}
