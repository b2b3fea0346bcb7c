// The lists' own invariants, checked when the program is built: the widths the rules compare
// with, and no code or product listed twice.
#include "drives/product_lists.h"

#include <algorithm>
#include <span>

namespace drives::product_lists {
namespace {

constexpr bool AllOfWidth(std::span<const std::string_view> texts, std::size_t width) {
    return std::all_of(texts.begin(), texts.end(), [width](std::string_view t) { return t.size() == width; });
}

// A pairwise comparison, done at compile time.
constexpr bool Distinct(std::span<const std::string_view> texts) {
    for (std::size_t i = 0; i < texts.size(); ++i)
        for (std::size_t j = i + 1; j < texts.size(); ++j)
            if (texts[i] == texts[j]) return false;
    return true;
}

// The size 22 is the sum of the lists, 7+2+4+7+1+1; kCodeF1 and kCodeF2 stay out and are checked
// separately below.
constexpr std::array<std::string_view, 22> kAllRevisionCodes = {
    kListA[0], kListA[1], kListA[2], kListA[3], kListA[4], kListA[5], kListA[6], kListB[0],
    kListB[1], kListC[0], kListC[1], kListC[2], kListC[3], kListD[0], kListD[1], kListD[2],
    kListD[3], kListD[4], kListD[5], kListD[6], kCodeE,    kCodeQ,
};

// True when non-empty with no blank or control character at either end, so the text stays equal
// after trimming.
constexpr bool Unpadded(std::string_view text) { return !text.empty() && text.front() > ' ' && text.back() > ' '; }

static_assert(kFamilyModel.size() == 16 && kStrapModel.size() == 16 && kFamilyModel != kStrapModel);
static_assert(Unpadded(kFamilyModel) && Unpadded(kStrapModel));
// Every code is 4 characters wide, the width of the short revision form.
static_assert(AllOfWidth(kAllRevisionCodes, 4) && kCodeF1.size() == 4 && kCodeF2.size() == 4);
static_assert(Distinct(kAllRevisionCodes) && kCodeF1 != kCodeF2);
// NeedsPowerCycle compares the first 16 characters of a product, so each entry must be exactly 16
// wide.
static_assert(AllOfWidth(kPowerCycleProducts, 16) && Distinct(kPowerCycleProducts));
// Four characters, the width of the boot-version prefix it is tested against.
static_assert(kPowerCycleBootVersion.size() == 4);

}  // namespace
}  // namespace drives::product_lists
