// libFuzzer target: a preset file's bytes through the preset document reader
// and the strict state reader behind it, as "presetLoad" reads them (without
// applying). Either a state is accepted whole or a message explains why not.
#include "catalogue/ParameterCatalogue.h"
#include "library/PresetDocument.h"
#include "processor/StateReader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto read = marrow::readPresetDocument(data, size);
    if ((read.document == nullptr) == read.message.isEmpty())
        __builtin_trap(); // exactly one of document and message
    if (read.document == nullptr)
        return 0;
    if (read.state() == nullptr)
        __builtin_trap(); // an accepted document has a state element
    if (const auto state = marrow::readState(*read.state()))
        if (state->parameters.getNumChildren() != marrow::catalogueParameterCount)
            __builtin_trap();
    return 0;
}
