// libFuzzer target: the bridge's reader of the page's calls on arbitrary
// bytes. Nothing may crash or recurse without bound; an accepted call has a
// name of the allowed length and an id the page's numbers hold exactly, and
// its arguments, answered back, are JSON that reads back to the same text.
#include "common/JsonText.h"
#include "panel/BridgeMessages.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto call = marrow::parseNativeCall(text);
    if (!call)
        return 0;
    if (call->name.empty() || call->name.size() > 4 * marrow::maxFunctionNameLength || call->id > marrow::maxCallId
        || call->id < -marrow::maxCallId)
        __builtin_trap();

    const auto answer = marrow::formatResult(call->id, juce::var(call->args));
    const auto read = marrow::parseJson(answer, marrow::maxMessageDepth + 2);
    if (!read || marrow::writeJson(*read) != answer)
        __builtin_trap();
    return 0;
}
