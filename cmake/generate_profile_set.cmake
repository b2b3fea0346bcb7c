# Generates the C++ data of a flash-profile set: the 237-entry index, the body numbers and the body
# area, from a profile-set folder holding index.txt and bodies.bin.
#   cmake -DPROFILE_SET=<folder> -DOUTPUT=<file.cpp> -P generate_profile_set.cmake
cmake_minimum_required(VERSION 3.25)

file(STRINGS "${PROFILE_SET}/index.txt" lines)
set(index "")
set(blobs "")
set(count 0)
set(previous_blob -1)
set(body_total 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^[ \t]*#" OR line MATCHES "^[ \t]*$")
    continue()
  endif()
  if(NOT line MATCHES "^ *([0-9]+) +([0-9A-Fa-f][0-9A-Fa-f]) ([0-9A-Fa-f][0-9A-Fa-f]) ([0-9A-Fa-f][0-9A-Fa-f]) ([0-9A-Fa-f][0-9A-Fa-f]) +([0-9]+) +([0-9]+) *$")
    message(FATAL_ERROR "${PROFILE_SET}/index.txt: malformed line '${line}'")
  endif()
  set(entry ${CMAKE_MATCH_1})
  set(size ${CMAKE_MATCH_6})
  set(blob ${CMAKE_MATCH_7})
  if(NOT entry EQUAL count)
    message(FATAL_ERROR "${PROFILE_SET}/index.txt: entry ${entry} stands where entry ${count} belongs")
  endif()
  math(EXPR high "${size} / 256")
  math(EXPR low "${size} % 256")
  string(APPEND index "    {{0x${CMAKE_MATCH_2}, 0x${CMAKE_MATCH_3}, 0x${CMAKE_MATCH_4}, 0x${CMAKE_MATCH_5}}, {${high}, ${low}}},\n")
  string(APPEND blobs "${blob}, ")
  if(NOT blob EQUAL previous_blob)
    math(EXPR body_total "${body_total} + ${size}")
    set(previous_blob ${blob})
  endif()
  math(EXPR count "${count} + 1")
endforeach()
if(NOT count EQUAL 237)
  message(FATAL_ERROR "${PROFILE_SET}/index.txt: ${count} entries, 237 expected")
endif()

file(SIZE "${PROFILE_SET}/bodies.bin" bodies_size)
if(NOT bodies_size EQUAL body_total)
  message(FATAL_ERROR "${PROFILE_SET}/bodies.bin: ${bodies_size} bytes, the index's bodies add up to ${body_total}")
endif()
file(READ "${PROFILE_SET}/bodies.bin" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")

file(WRITE "${OUTPUT}.tmp" "// Generated from the flash-profile set by generate_profile_set.cmake; do not edit.
#include \"atapi/profile_set.h\"

namespace atapi::profile_data {

const ProfileIndexEntry kIndex[kProfileCount] = {
${index}};

const std::int32_t kBlob[kProfileCount] = {${blobs}};

const std::uint8_t kBodies[${bodies_size}] = {
${bytes}};

const std::size_t kBodiesSize = ${bodies_size};

}  // namespace atapi::profile_data
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
