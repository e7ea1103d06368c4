#include "common/JsonText.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace marrow
{
namespace
{
using Json = nlohmann::json;

juce::String fromUtf8(const std::string& text)
{
    return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}

juce::var integerValue(std::int64_t value)
{
    if (value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max())
        return static_cast<int>(value);
    return static_cast<juce::int64>(value);
}

// Builds the juce::var straight from the parser's events, keeping object
// members in the order they came (a later member of the same name replaces
// the value of the earlier one, as in JSON.parse). Returning false from an
// event stops the parser at once.
class VarBuilder
{
public:
    explicit VarBuilder(int maxDepthIn) : maxDepth(maxDepthIn) {}

    std::optional<juce::var> take() { return done ? std::optional<juce::var>(std::move(result)) : std::nullopt; }

    bool null() { return add(juce::var()); }
    bool boolean(bool value) { return add(juce::var(value)); }
    bool number_integer(Json::number_integer_t value) { return add(integerValue(value)); }
    bool number_unsigned(Json::number_unsigned_t value)
    {
        if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return add(integerValue(static_cast<std::int64_t>(value)));
        return add(juce::var(static_cast<double>(value)));
    }
    // A number too large for a double ("1e400") is refused, not read as infinity.
    bool number_float(Json::number_float_t value, const Json::string_t&)
    {
        return std::isfinite(value) && add(juce::var(value));
    }
    bool string(Json::string_t& value) { return add(juce::var(fromUtf8(value))); }
    bool binary(Json::binary_t&) { return false; }

    bool start_object(std::size_t) { return open(juce::var(new juce::DynamicObject())); }
    bool key(Json::string_t& name)
    {
        // A juce::var object cannot hold a member without a name, and a
        // juce::Identifier ends at a zero character ("\u0000c" would be "").
        if (name.empty() || name.find('\0') != Json::string_t::npos)
            return false;
        const auto text = fromUtf8(name);
        if (text.isEmpty())
            return false;
        levels.back().name = juce::Identifier(text);
        return true;
    }
    bool end_object() { return close(); }

    bool start_array(std::size_t) { return open(juce::var(juce::Array<juce::var>())); }
    bool end_array() { return close(); }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    bool add(juce::var value)
    {
        if (levels.empty())
        {
            result = std::move(value);
            done = true;
            return true;
        }
        auto& level = levels.back();
        if (auto* object = level.container.getDynamicObject())
            object->setProperty(level.name, std::move(value));
        else
            level.container.append(std::move(value));
        return true;
    }

    bool open(juce::var container)
    {
        if (static_cast<int>(levels.size()) >= maxDepth)
            return false;
        levels.push_back({std::move(container), {}});
        return true;
    }

    bool close()
    {
        auto finished = std::move(levels.back().container);
        levels.pop_back();
        return add(std::move(finished));
    }

    // An open array or object, and for an object the name of the member
    // whose value comes next.
    struct Level
    {
        juce::var container;
        juce::Identifier name;
    };

    const int maxDepth;
    std::vector<Level> levels;
    juce::var result;
    bool done = false;
};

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
} // namespace

std::optional<juce::var> parseJson(std::string_view text, int maxDepth)
{
    // The parser keeps its own state on the heap and reports to the builder;
    // nothing here recurses, however deep the text tries to nest.
    // A zero byte is never JSON, and nlohmann's reader takes it for the end
    // of the input, which would let anything after it through.
    if (text.find('\0') != std::string_view::npos)
        return std::nullopt;
    VarBuilder builder(maxDepth);
    if (!Json::sax_parse(text.begin(), text.end(), &builder))
        return std::nullopt;
    return builder.take();
}

std::string writeJson(const juce::var& value)
{
    return withStandardEscapes(juce::JSON::toString(needsCleaning(value) ? cleaned(value) : value, true, 15));
}
} // namespace marrow
