#pragma once

#include "TavroVersion.h"

#include <string_view>

namespace marrow
{
// Tavro's version ("1.4.7"), as the build's project version gives it.
inline constexpr std::string_view tavroVersion = TAVRO_VERSION_TEXT;
} // namespace marrow
