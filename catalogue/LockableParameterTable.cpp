/*
 * Builds the lock table in one pass over the instruments, filing each one's handles and defaults
 * under its engine slot rather than its catalogue index.
 */
#include "catalogue/LockableParameterTable.h"

#include "catalogue/InstrumentTable.h"
#include "catalogue/ParameterCatalogue.h"
#include "catalogue/ParameterDefaults.h"

#include <algorithm>

namespace marrow
{
LockableParameters resolveLockableParameters(const SoundEngine& freshEngine)
{
    LockableParameters table;
    for (int instrument = 0; instrument < instrumentCount; ++instrument)
    {
        const auto slot = static_cast<size_t>(slotForInstrument(instrument));
        const auto ids = instrumentParameterIds(instrument);
        // Parameters past soundLockCount get no lock index; with fewer, the row's tail stays
        // unfilled, so counts marks where it ends.
        const size_t count = std::min(ids.size(), static_cast<size_t>(soundLockCount));
        for (size_t i = 0; i < count; ++i)
        {
            LockableParameter& lockable = table.slots[slot][i];
            lockable.parameter = SoundEngine::findParameter(ids[i]);
            // On the host's scale, such as a controller position, whereas defaultValue below is
            // the engine's own value.
            lockable.defaultPosition = catalogueDefault(freshEngine, ids[i]);
            SoundEngine::getParameter(freshEngine, ids[i], lockable.defaultValue);
        }
        table.counts[slot] = static_cast<uint8_t>(count);
    }
    return table;
}
} // namespace marrow
