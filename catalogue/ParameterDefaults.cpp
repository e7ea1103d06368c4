/*
 * Reads the defaults by querying a scratch engine once per catalogue key, after init has set its
 * values.
 */
#include "catalogue/ParameterDefaults.h"

#include <cmath>
#include <memory>

namespace marrow
{
float catalogueDefault(const SoundEngine& engine, std::string_view key) noexcept
{
    float value = 0.0f;
    // Tested first, so a discrete key is answered by its rounded value even if it also has a
    // controller row.
    if (isDiscreteKey(key))
    {
        SoundEngine::getParameter(engine, key, value);
        return std::nearbyint(value);
    }
    const int row = controllerRowForKey(key);
    // Row 0 is a valid row; only a negative result falls through to the engine's value.
    if (row >= 0)
        return static_cast<float>(engine.controllerPositions[row]);
    SoundEngine::getParameter(engine, key, value);
    return value;
}

std::array<float, parameterCount> deriveParameterDefaults()
{
    auto scratch = std::make_unique<SoundEngine>();
    SoundEngine::init(*scratch, SoundEngine::internalRate);
    std::array<float, parameterCount> defaults{};
    const auto catalogue = parameterCatalogue();
    for (size_t i = 0; i < catalogue.size(); ++i)
        defaults[i] = catalogueDefault(*scratch, catalogue[i].id);
    return defaults;
}
} // namespace marrow
