#pragma once
// A fresh directory under the system's temporary folder, removed with everything in it at the
// end of the test. Paths are handed out as UTF-8, the form the product's file seam takes.

#include <chrono>
#include <filesystem>
#include <random>
#include <string>

namespace testing_support {

class TempDirectory {
public:
    TempDirectory() {
        std::random_device random;
        const auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
        path_ = std::filesystem::temp_directory_path() /
                ("zerfin-test-" + std::to_string(random()) + "-" + std::to_string(tick));
        std::filesystem::create_directories(path_);
    }
    ~TempDirectory() {
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }

    std::string File(const std::string& name) const {
        const auto text = (path_ / name).u8string();
        return std::string(text.begin(), text.end());
    }

private:
    std::filesystem::path path_;
};

// Makes the directory the current one for the life of the object (the run log is written
// relative to the current directory).
class CurrentDirectory {
public:
    explicit CurrentDirectory(const std::filesystem::path& path) : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(path);
    }
    ~CurrentDirectory() {
        std::error_code error;
        std::filesystem::current_path(previous_, error);
    }
    CurrentDirectory(const CurrentDirectory&) = delete;
    CurrentDirectory& operator=(const CurrentDirectory&) = delete;

private:
    std::filesystem::path previous_;
};

}  // namespace testing_support
