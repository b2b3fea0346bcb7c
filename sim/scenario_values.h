#pragma once
// Readers for the values of scenario files. Each returns false with a short reason when the text
// is not a value of its kind; the output is then unchanged.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/drive_config.h"
#include "sim/scsi_command.h"

namespace sim::scenario_values {

bool Bool(const std::string& text, bool& out, std::string& why);
// Decimal or 0x-hexadecimal, at most `max`.
bool Unsigned(const std::string& text, std::uint64_t max, std::uint64_t& out, std::string& why);
bool Byte(const std::string& text, std::uint8_t& out, std::string& why);
// A number of bytes, with an optional K or M suffix (1024, 1024 x 1024).
bool Size(const std::string& text, std::uint32_t& out, std::string& why);
bool Seconds(const std::string& text, double& out, std::string& why);
// Hexadecimal bytes, blanks allowed between them: "C2 20 15 00" or "C2201500".
bool HexBytes(const std::string& text, std::size_t count, std::vector<std::uint8_t>& out, std::string& why);
// Text of at most `max` characters.
bool Text(const std::string& text, std::size_t max, std::string& out, std::string& why);
// "key/asc/ascq" in hexadecimal: "04/44/00".
bool SenseValue(const std::string& text, Sense& out, std::string& why);
// "<CDB prefix in hex>:<n>" or "...:<n>-<m>": "3B:5", "3C0101:2-4".
bool CommandFaultValue(const std::string& text, CommandFault& out, std::string& why);
// "<kind>:<start>-<end>": "0:0x0000-0x7FFF".
bool RangeValue(const std::string& text, RangeRecord& out, std::string& why);
// Numbers separated by blanks or commas.
bool NumberList(const std::string& text, std::uint64_t max, std::vector<std::uint64_t>& out, std::string& why);
// "no", "once", "always" or a count: how many reads come back corrupted.
bool Corruption(const std::string& text, std::uint32_t& count, bool& always, std::string& why);

}  // namespace sim::scenario_values
