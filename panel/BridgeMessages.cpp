/*
 * Turns the page's call messages into NativeCall values and formats the results, errors and events
 * sent back. Parsing is all or nothing: a missing or wrongly typed field gives no call. Results
 * and errors repeat the call's id, so that they can be matched to it.
 */
#include "panel/BridgeMessages.h"

#include "common/JsonText.h"

namespace marrow
{
namespace
{
juce::var makeObject(std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    // The object is reference-counted, and the returned var takes it over.
    auto* object = new juce::DynamicObject();
    for (const auto& [name, value] : properties)
        object->setProperty(name, value);
    return juce::var(object);
}

// The id as the page wrote it: an integer token (never a decimal, which the
// reader gives as a double) within the range a double holds exactly.
std::optional<std::int64_t> callId(const juce::var& id)
{
    // The token 7 passes, while 7.0 and "7" do not.
    if (!(id.isInt() || id.isInt64()))
        return std::nullopt;
    const auto value = static_cast<juce::int64>(id);
    if (value < -maxCallId || value > maxCallId)
        return std::nullopt;
    return value;
}
} // namespace

std::optional<NativeCall> parseNativeCall(std::string_view text)
{
    const auto message = parseJson(text, maxMessageDepth);
    auto* object = message ? message->getDynamicObject() : nullptr;
    if (object == nullptr)
        return std::nullopt;

    const auto& name = object->getProperty("call");
    const auto id = callId(object->getProperty("id"));
    const auto& args = object->getProperty("args");
    // The length counts characters, not UTF-8 bytes.
    if (!name.isString() || name.toString().isEmpty() || std::size_t(name.toString().length()) > maxFunctionNameLength)
        return std::nullopt;
    if (!id || !args.isArray())
        return std::nullopt;

    NativeCall call;
    call.name = name.toString().toStdString();
    call.id = *id;
    // The array is copied, so the call outlives the parsed message.
    call.args = *args.getArray();
    return call;
}

std::string toJson(const juce::var& value)
{
    return writeJson(value);
}

std::string formatResult(std::int64_t id, const juce::var& result)
{
    // The cast picks one var constructor; where std::int64_t is long, the conversion would be
    // ambiguous.
    return toJson(makeObject({{"id", juce::int64(id)}, {"result", result}}));
}

std::string formatError(std::int64_t id, const juce::String& message)
{
    return toJson(makeObject({{"id", juce::int64(id)}, {"error", message}}));
}

std::string formatEvent(const juce::String& name, const juce::var& payload)
{
    return toJson(makeObject({{"event", name}, {"payload", payload}}));
}
} // namespace marrow
