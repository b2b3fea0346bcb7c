/*
 * Checks every file the packer reads before any of it is loaded. CheckInputFile looks at the
 * path's status (following links) and its size without opening it. ReadFile calls that check, then
 * tests the size again on the opened stream before reading the whole file into memory. Each
 * failure returns false with a message that starts with the path.
 */
#include "input_file.h"

#include <filesystem>
#include <fstream>

namespace pack {
namespace {

// What kind of file that is not a regular one `type` names, as the refusal says it.
const char* Kind(std::filesystem::file_type type) {
    switch (type) {
        case std::filesystem::file_type::directory: return "a folder";
        case std::filesystem::file_type::fifo: return "a pipe";
        case std::filesystem::file_type::character: return "a character device";
        case std::filesystem::file_type::block: return "a block device";
        case std::filesystem::file_type::socket: return "a socket";
        default: return "not a regular file";
    }
}

}  // namespace

bool CheckInputFile(const std::string& path, std::string& error) {
    std::error_code failure;
    const std::filesystem::file_status status = std::filesystem::status(path, failure);
    // A path that does not exist and a status query that fails both give the same "cannot be
    // opened" message.
    if (failure || !std::filesystem::exists(status)) {
        error = path + ": cannot be opened";
        return false;
    }
    if (!std::filesystem::is_regular_file(status)) {
        error = path + ": cannot be read: it is " + Kind(status.type()) + ", not a regular file";
        return false;
    }
    const std::uintmax_t size = std::filesystem::file_size(path, failure);
    if (failure) {
        error = path + ": cannot be read (" + failure.message() + ")";
        return false;
    }
    // The message gives the limit in MiB: 268435456 / 1048576 = 256.
    if (size > kLargestInput) {
        error = path + ": cannot be read: it holds " + std::to_string(size) + " bytes, more than the " +
                std::to_string(kLargestInput / (1024 * 1024)) + " MiB the packer takes";
        return false;
    }
    return true;
}

bool ReadFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error) {
    if (!CheckInputFile(path, error)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot be opened";
        return false;
    }
    in.seekg(0, std::ios::end);
    // tellg returns -1 when it fails; the size < 0 test catches that.
    const std::streamoff size = in.tellg();
    // A file that grew past the limit since it was checked is refused as well.
    if (size < 0 || static_cast<std::uintmax_t>(size) > kLargestInput) {
        error = path + ": cannot be read";
        return false;
    }
    bytes.resize(static_cast<std::size_t>(size));
    // Rewinds after measuring. If the file shrank since tellg, the read comes up short, sets the
    // stream's fail state and the file is refused.
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!in) {
        error = path + ": cannot be read";
        return false;
    }
    return true;
}

}  // namespace pack
