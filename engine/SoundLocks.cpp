/*
 * Turns a stored lock into its physical value; an unset defaultPosition of -1 equals no raw byte,
 * so mapping applies.
 */
#include "engine/SoundLocks.h"

#include "engine/SoundEngine.h"

namespace marrow
{
float lockedValue(const LockableParameter& lockable, uint8_t raw) noexcept
{
    const auto position = static_cast<float>(raw);
    if (position == lockable.defaultPosition)
        return lockable.defaultValue;
    return SoundEngine::valueOfPosition(lockable.parameter, position);
}
} // namespace marrow
