#pragma once

#include <span>
#include <string_view>
#include <vector>

namespace marrow
{
// The 124 host parameters of the processor, in host order: the 111 records of
// the sound catalogue, then 13 parameters the processor reads itself (eleven
// mutes, `fill`, `fill_every`). Defaults are not stored here: they are read
// from a freshly initialised engine (ParameterDefaults.h).

enum class ParameterKind
{
    integer, // controller position 0..127, step 1
    choice,  // option index into `options`
    onOff,   // off / on switch
};

struct ParameterInfo
{
    std::string_view id;
    std::string_view name;
    ParameterKind kind;
    std::span<const std::string_view> options; // choices only
};

inline constexpr int catalogueParameterCount = 111;
inline constexpr int appendedParameterCount = 13;
inline constexpr int parameterCount = catalogueParameterCount + appendedParameterCount;

// All 124 parameters in host order; the first 111 are the catalogue.
std::span<const ParameterInfo> parameterTable() noexcept;
std::span<const ParameterInfo> parameterCatalogue() noexcept;

// Host index of a parameter id, or -1.
int parameterIndex(std::string_view id) noexcept;

// Ids of every parameter whose id starts with the instrument's id and "_", in
// host order; empty for an index outside 0..10. Not for the audio thread.
std::vector<std::string_view> instrumentParameterIds(int index);
} // namespace marrow
