/*
 * Turns JSON text into a juce::var tree by feeding nlohmann's parser events to a handler. Each
 * container is attached to its parent when it opens and is filled afterwards through a stack, so
 * the root is in place from the first event. A handler that returns false stops the parse; that, a
 * syntax error and a thrown exception all end as an empty optional.
 */
#include "common/StrictJson.h"

#include <nlohmann/json.hpp>

#include <limits>
#include <vector>

namespace marrow
{
namespace
{
// Builds the juce::var tree from nlohmann's event parser, keeping the open
// containers on a stack of its own.
class VarBuilder
{
public:
    using json = nlohmann::json;

    explicit VarBuilder(int depthLimit) : maxDepth(depthLimit) {}

    bool null() { return add(juce::var()); }
    bool boolean(bool value) { return add(value); }
    bool number_integer(json::number_integer_t value)
    {
        // Negative integers arrive here: -5 becomes an int, -3000000000 an int64.
        if (value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max())
            return add(static_cast<int>(value));
        return add(static_cast<juce::int64>(value));
    }
    bool number_unsigned(json::number_unsigned_t value)
    {
        if (value <= static_cast<json::number_unsigned_t>(std::numeric_limits<int>::max()))
            return add(static_cast<int>(value));
        if (value <= static_cast<json::number_unsigned_t>(std::numeric_limits<juce::int64>::max()))
            return add(static_cast<juce::int64>(value));
        // From 2^63 up a cast to int64 would turn negative, so the value gives up its low digits
        // instead.
        return add(static_cast<double>(value));
    }
    bool number_float(json::number_float_t value, const json::string_t&) { return add(value); }
    bool string(json::string_t& value) { return add(juce::String::fromUTF8(value.data(), int(value.size()))); }
    bool binary(json::binary_t&) { return false; }
    bool start_object(std::size_t) { return open(juce::var(new juce::DynamicObject())); }
    bool key(json::string_t& name)
    {
        // A nested object may overwrite this, because its own key was used when it opened.
        pendingKey = juce::String::fromUTF8(name.data(), static_cast<int>(name.size()));
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(juce::var(juce::Array<juce::var>())); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

    juce::var result;

private:
    bool add(const juce::var& value)
    {
        if (open_.empty())
        {
            result = value;
            return true;
        }
        // A repeated key replaces the earlier value.
        auto& container = open_.back();
        if (auto* array = container.getArray())
            array->add(value);
        else if (auto* object = container.getDynamicObject())
            object->setProperty(pendingKey, value);
        return true;
    }

    // Arrays and objects are shared by the vars that hold them, so the copy
    // on the stack is the container inside its parent.
    bool open(const juce::var& container)
    {
        // With maxDepth 2, [[1]] passes and [[[1]]] is refused; 0 admits only plain values.
        if (static_cast<int>(open_.size()) >= maxDepth)
            return false;
        // Attach before pushing, or the container would be added to itself.
        add(container);
        open_.push_back(container);
        return true;
    }

    bool close()
    {
        open_.pop_back();
        return true;
    }

    const int maxDepth;
    std::vector<juce::var> open_;
    juce::String pendingKey;
};
} // namespace

std::optional<juce::var> parseStrictJson(std::string_view text, int maxDepth)
{
    VarBuilder builder(maxDepth);
    try
    {
        // Syntax errors return false through parse_error; the catch is for what is thrown, such as
        // std::bad_alloc.
        if (!nlohmann::json::sax_parse(text, &builder))
            return std::nullopt;
    }
    catch (const std::exception&)
    {
        return std::nullopt;
    }
    return builder.result;
}
} // namespace marrow
