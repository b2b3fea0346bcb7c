#pragma once
// The drive maker's product identifiers that the matching rules consult: the two model
// identifications of the family and hardware-strap rules, the revision-code lists of the family
// rule, and the products that need a full power-off after an update with their boot-code
// version. These values are our own, chosen for the simulated drives and the sample packages;
// a real product replaces them (they are the maker's knowledge, not rules of this program).

#include <array>
#include <string_view>

namespace drives::product_lists {

// 16-character product identification of the family rule (M1): drives of this model whose
// revision starts with "0" belong to the "S" class; its text in a drive's flash marks a board
// of that family. Both models fill their 16 characters, so a trimmed product can equal them.
inline constexpr std::string_view kFamilyModel = "DVDRAM ZR-4040SF";
// 16-character product identification of the hardware-strap rule (M2).
inline constexpr std::string_view kStrapModel = "DVDRAM ZR-4080LF";

// 4-character revision codes of the family rule.
inline constexpr std::array<std::string_view, 7> kListA = {"SA10", "SA11", "SA12", "SA13", "SA14", "SA15", "SA16"};
inline constexpr std::array<std::string_view, 2> kListB = {"SB20", "SB21"};
inline constexpr std::array<std::string_view, 4> kListC = {"SC30", "SC31", "SC32", "SC33"};
inline constexpr std::array<std::string_view, 7> kListD = {"PD40", "PD41", "PD42", "PD43", "PD44", "PD45", "PD46"};
inline constexpr std::string_view kCodeE = "PE50";
inline constexpr std::string_view kCodeQ = "PQ60";
inline constexpr std::string_view kCodeF1 = "PF71";
inline constexpr std::string_view kCodeF2 = "PF72";

// Products (16-character identifications) that must be switched off completely after an update
// when their boot code is of this version.
inline constexpr std::string_view kPowerCycleBootVersion = "ZB07";
inline constexpr std::array<std::string_view, 14> kPowerCycleProducts = {
    "DVD-RW ZR-3010  ", "DVD-RW ZR-3012  ", "DVD-RW ZR-3014  ", "DVD-RW ZR-3016  ", "DVD-RW ZR-3018  ",
    "DVD-RW ZR-3020S ", "DVD-RW ZR-3022S ", "DVD-RW ZR-3024S ", "DVDRAM ZR-3110  ", "DVDRAM ZR-3112  ",
    "DVDRAM ZR-3114L ", "COMBO ZC-310    ", "COMBO ZC-312    ", "SLIM ZS-308     ",
};

}  // namespace drives::product_lists
