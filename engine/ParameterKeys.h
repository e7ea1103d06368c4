#pragma once

#include <string_view>

namespace marrow
{
// True when the key's value is an option index rather than a controller
// position: `master_dist`, `dly_time`, `hat_choke`, `dly_pp`, or any key of at
// least 11 characters ending in "_dist_type".
constexpr bool isDiscreteKey(std::string_view key) noexcept
{
    if (key == "master_dist" || key == "dly_time" || key == "hat_choke" || key == "dly_pp")
        return true;
    return key.size() >= 11 && key.ends_with("_dist_type");
}
} // namespace marrow
