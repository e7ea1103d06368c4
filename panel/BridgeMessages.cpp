#include "panel/BridgeMessages.h"

namespace marrow
{
bool jsonNestingWithin(std::string_view text, int maxDepth) noexcept
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text)
    {
        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
        {
            if (++depth > maxDepth)
                return false;
        }
        else if (c == ']' || c == '}')
            --depth;
    }
    return true;
}

namespace
{
bool needsCleaning(const juce::var& value)
{
    if (value.isUndefined() || value.isMethod() || value.isBinaryData())
        return true;
    if (auto* array = value.getArray())
        return std::any_of(array->begin(), array->end(), needsCleaning);
    if (auto* object = value.getDynamicObject())
        for (const auto& property : object->getProperties())
            if (needsCleaning(property.value))
                return true;
    return false;
}

juce::var cleaned(const juce::var& value)
{
    if (value.isUndefined() || value.isMethod() || value.isBinaryData())
        return {};
    if (auto* array = value.getArray())
    {
        juce::Array<juce::var> copy;
        for (const auto& element : *array)
            copy.add(cleaned(element));
        return copy;
    }
    if (auto* object = value.getDynamicObject())
    {
        auto* copy = new juce::DynamicObject();
        for (const auto& property : object->getProperties())
            copy->setProperty(property.name, cleaned(property.value));
        return juce::var(copy);
    }
    return value;
}

// JUCE writes the BEL character as "\a", which JSON does not have.
std::string withStandardEscapes(const juce::String& json)
{
    const auto utf8 = json.toStdString();
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i)
    {
        if (utf8[i] == '\\' && i + 1 < utf8.size())
        {
            out += utf8[i + 1] == 'a' ? std::string("\\u0007") : utf8.substr(i, 2);
            ++i;
        }
        else
            out += utf8[i];
    }
    return out;
}

juce::var makeObject(std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto* object = new juce::DynamicObject();
    for (const auto& [name, value] : properties)
        object->setProperty(name, value);
    return juce::var(object);
}
} // namespace

std::optional<NativeCall> parseNativeCall(std::string_view text)
{
    if (text.find('\0') != std::string_view::npos || !jsonNestingWithin(text, maxMessageDepth))
        return std::nullopt;

    juce::var message;
    if (juce::JSON::parse(juce::String::fromUTF8(text.data(), int(text.size())), message).failed())
        return std::nullopt;
    auto* object = message.getDynamicObject();
    if (object == nullptr)
        return std::nullopt;

    const auto& name = object->getProperty("call");
    const auto& id = object->getProperty("id");
    const auto& args = object->getProperty("args");
    if (!name.isString() || name.toString().isEmpty() || std::size_t(name.toString().length()) > maxFunctionNameLength)
        return std::nullopt;
    if (!(id.isInt() || id.isInt64()) || !args.isArray())
        return std::nullopt;

    NativeCall call;
    call.name = name.toString().toStdString();
    call.id = static_cast<juce::int64>(id);
    call.args = *args.getArray();
    return call;
}

std::string toJson(const juce::var& value)
{
    const auto text = juce::JSON::toString(needsCleaning(value) ? cleaned(value) : value, true, 15);
    return withStandardEscapes(text);
}

std::string formatResult(std::int64_t id, const juce::var& result)
{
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
