#pragma once
// The files the packer reads: the manifest, the program to pack, the images, drivers and kits,
// and the package to dump. Each must be a regular file of a sensible size; a folder, a pipe, a
// device or an endless file is refused by name before anything is read from it.

#include <cstdint>
#include <string>
#include <vector>

namespace pack {

// The largest input taken: far beyond any program, image or manifest the packer handles.
inline constexpr std::uintmax_t kLargestInput = 256u * 1024 * 1024;

// True when `path` names a regular file of at most kLargestInput bytes (links followed); false
// with a message naming the file otherwise.
bool CheckInputFile(const std::string& path, std::string& error);

// Reads the whole of `path` after CheckInputFile. False with a message naming the file when it is
// refused or cannot be read.
bool ReadFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error);

}  // namespace pack
