#pragma once

#include <span>
#include <string_view>

namespace marrow
{
// The five built-in kits. A factory kit lists only the parameters it moves
// away from their defaults; every other kit-relevant parameter is at its
// default. The table's order is the order kits are listed and matched in.
struct FactoryKit
{
    struct Override
    {
        std::string_view id;
        int value;
    };

    std::string_view name;
    std::span<const Override> overrides;
};

std::span<const FactoryKit> factoryKits() noexcept;

int factoryKitCount() noexcept;

// Empty outside the table.
std::string_view factoryKitName(int index) noexcept;
} // namespace marrow
