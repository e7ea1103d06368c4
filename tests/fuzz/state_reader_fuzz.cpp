// libFuzzer target: the processor state reader on arbitrary text, the way a
// saved state reaches it (bounded UTF-8, bounded XML, then the strict reader).
#include "catalogue/ParameterCatalogue.h"
#include "common/BoundedText.h"
#include "processor/StateReader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto text = marrow::decodeUtf8(data, size);
    if (!text)
        return 0;
    if (const auto xml = marrow::parseBoundedXml(*text))
        if (const auto state = marrow::readState(*xml))
            if (state->parameters.getNumChildren() != marrow::catalogueParameterCount)
                __builtin_trap(); // an accepted state always holds every catalogue parameter
    return 0;
}
