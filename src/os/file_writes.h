#pragma once
// The system-specific part of os::SystemFiles: the files the program writes, opened so that a
// link or a second name planted by someone else is refused, never followed, and the question
// whether anyone but the administrators can write at a path. Implemented in
// os/posix/file_writes_posix.cpp and os/win32/file_writes_win32.cpp.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "os/files.h"

namespace os::file_writes {

std::unique_ptr<AppendFile> OpenAppend(const std::filesystem::path& path, WriteRefusal& why);
bool WriteAll(const std::filesystem::path& path, const std::vector<std::uint8_t>& data, WriteRefusal& why);
bool WritableByOthers(const std::filesystem::path& path);

}  // namespace os::file_writes
