#pragma once

namespace marrow
{
// Level gate: lets an exponential tail reach exactly zero instead of creeping
// towards it. Levels at or below 0.0002 become 0; the rest are shifted down
// and scaled so that the gate is continuous at the threshold.
inline float levelGate(float level) noexcept
{
    return level > 0.0002f ? (level - 0.0002f) * 1.0002f : 0.0f;
}
} // namespace marrow
