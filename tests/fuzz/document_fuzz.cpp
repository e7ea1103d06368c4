// libFuzzer target: the document envelope reader on arbitrary text, for both
// document kinds. Exactly one of document and message must come back.
#include "common/BoundedText.h"
#include "library/DocumentEnvelope.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto text = marrow::decodeUtf8(data, size);
    if (!text)
        return 0;
    for (const char* kind : {"preset", "sound"})
    {
        const auto read = marrow::readDocument(*text, kind, kind);
        if ((read.document == nullptr) == read.message.isEmpty())
            __builtin_trap();
    }
    return 0;
}
