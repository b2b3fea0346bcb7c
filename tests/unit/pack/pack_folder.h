#pragma once
// A scratch folder of its own for each packing test, named after the test, with helpers to
// write and read the files a packing run takes and makes.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "packer.h"

namespace pack_test {

class PackFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("zerfin-pack-" + std::string(::testing::UnitTest::GetInstance()->current_test_suite()->name()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    void Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        std::ofstream(Path(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    void WriteText(const std::string& name, const std::string& text) const { std::ofstream(Path(name)) << text; }

    std::vector<std::uint8_t> Read(const std::string& name) const {
        std::vector<std::uint8_t> bytes;
        std::string error;
        EXPECT_TRUE(pack::ReadFile(Path(name), bytes, error)) << error;
        return bytes;
    }

    std::filesystem::path dir_;
};

}  // namespace pack_test
