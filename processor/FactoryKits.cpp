/*
 * Keeps the built-in kits as constant tables fixed at compile time and hands them out by position.
 * Each kit entry only views one of the override arrays above it, so reading a kit copies and
 * allocates nothing. The name lookup checks its index; a caller that indexes the span itself has
 * to check against the count first.
 */
#include "processor/FactoryKits.h"

#include <array>

namespace marrow
{
namespace
{
using O = FactoryKit::Override;

// The array length is written out by hand. Too many entries do not compile, but too few leave
// trailing ones with an empty id and the value 0, so change the number along with the list.
constexpr std::array<O, 30> warehouse{{
    {"bd_c_tune", 26},        {"bd_c_decay", 118}, {"bd_c_attack", 8}, {"bd_c_rev", 8},    {"sd_c_tune", 54},
    {"sd_c_noise_decay", 82}, {"sd_c_rev", 46},    {"lt_c_rev", 30},   {"mt_c_rev", 30},   {"ht_c_rev", 30},
    {"lt_c_pan", 40},         {"ht_c_pan", 88},    {"rs_rev", 30},     {"rs_dly", 44},     {"hc_decay", 92},
    {"hc_rev", 56},           {"chh_decay", 70},   {"chh_pan", 74},    {"ohh_decay", 112}, {"ohh_rev", 34},
    {"ohh_pan", 54},          {"cr_rev", 24},      {"rc_rev", 16},     {"rev_decay", 108}, {"rev_tone", 44},
    {"rev_level", 82},        {"dly_time", 7},     {"dly_fdbk", 70},   {"dly_tone", 40},   {"volume", 42},
}};

constexpr std::array<O, 23> hardTechno{{
    {"bd_c_tune", 40},     {"bd_c_decay", 72},  {"bd_c_attack", 44}, {"bd_c_sweep_depth", 24}, {"bd_c_drive", 72},
    {"bd_c_dist_type", 2}, {"sd_c_snappy", 92}, {"sd_c_drive", 72},  {"sd_c_dist_type", 1},    {"sd_c_tune", 72},
    {"rs_saturation", 70}, {"hc_drive", 62},    {"hc_rev", 24},      {"chh_decay", 58},        {"chh_drive", 44},
    {"chh_dist_type", 2},  {"ohh_decay", 78},   {"master_dist", 3},  {"master_drive", 60},     {"master_comp", 72},
    {"rev_decay", 60},     {"rev_level", 60},   {"volume", 40},
}};

constexpr std::array<O, 24> houseSwing{{
    {"bd_c_tune", 38}, {"bd_c_decay", 82}, {"bd_c_attack", 20}, {"sd_c_tune", 72}, {"sd_c_noise_decay", 58},
    {"lt_c_tune", 80}, {"mt_c_tune", 84},  {"ht_c_tune", 72},   {"rs_tune", 70},   {"rs_dly", 34},
    {"hc_tune", 58},   {"hc_decay", 72},   {"hc_rev", 38},      {"chh_decay", 76}, {"chh_pan", 52},
    {"ohh_decay", 76}, {"ohh_volume", 92}, {"ohh_pan", 78},     {"rc_volume", 62}, {"rc_pan", 84},
    {"rev_decay", 82}, {"dly_time", 5},    {"dly_fdbk", 40},    {"dly_pp", 1},
}};

constexpr std::array<O, 24> distorted{{
    {"bd_c_drive", 90},    {"bd_c_dist_type", 5}, {"bd_c_decay", 96},  {"sd_c_drive", 80},    {"sd_c_dist_type", 6},
    {"lt_c_drive", 70},    {"lt_c_dist_type", 3}, {"mt_c_drive", 70},  {"mt_c_dist_type", 3}, {"ht_c_drive", 70},
    {"ht_c_dist_type", 3}, {"rs_saturation", 80}, {"rs_dist_type", 1}, {"hc_drive", 70},      {"hc_dist_type", 4},
    {"chh_drive", 60},     {"chh_dist_type", 6},  {"ohh_drive", 50},   {"ohh_dist_type", 6},  {"cr_drive", 50},
    {"cr_dist_type", 2},   {"rc_drive", 50},      {"rc_dist_type", 2}, {"master_comp", 30},
}};

// Classic has no overrides and therefore stands for the plain defaults. The processor names a
// fresh instance after entry 0, so this entry has to stay first.
constexpr std::array<FactoryKit, 5> table{{
    {"Classic", {}},
    {"Warehouse", warehouse},
    {"Hard Techno", hardTechno},
    {"House Swing", houseSwing},
    {"Distorted", distorted},
}};
} // namespace

std::span<const FactoryKit> factoryKits() noexcept
{
    // The span views static storage and stays valid for the whole run.
    return table;
}

int factoryKitCount() noexcept
{
    return static_cast<int>(table.size());
}

std::string_view factoryKitName(int index) noexcept
{
    // Both -1 and 5 give an empty name; the sign is checked before the cast to an unsigned index.
    return index >= 0 && index < factoryKitCount() ? table[static_cast<std::size_t>(index)].name : std::string_view{};
}
} // namespace marrow
