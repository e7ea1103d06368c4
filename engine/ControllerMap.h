#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace marrow
{
// The controller map: 127 rows, one per controller slot, each giving a sound
// parameter key the physical range its 0..127 position covers. Every integer
// host parameter has a row; 32 rows are reached by the engine only.
// Conversions run in single precision, as the stored kits rely on.

enum class ControllerCurve
{
    linear,
    exponential,
};

struct ControllerRow
{
    std::string_view key;
    float minimum;
    float maximum;
    ControllerCurve curve;
    bool hostParameter; // false for the rows no host parameter reaches
};

inline constexpr int controllerRowCount = 127;

std::span<const ControllerRow> controllerMap() noexcept;

// Row index of a key (exact match), or -1. `ohh_decay_closed` is looked up as
// `chh_decay`.
int controllerRowForKey(std::string_view key) noexcept;

// Physical value of a position; positions above 127 count as 127.
float positionToValue(const ControllerRow& row, float position) noexcept;

// Where a physical value lies on the row's travel, 0..1 (the value is first
// clamped to the row's range).
float valueToFraction(const ControllerRow& row, float value) noexcept;

// Nearest position 0..127 of a physical value, which is first clamped to the
// row's range.
int valueToPosition(const ControllerRow& row, float value) noexcept;
} // namespace marrow
