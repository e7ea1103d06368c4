/*
 * Answers the bridge's requests for the page from data built into the program. A path is reduced
 * to its file name, and a match is decoded and copied into a resource; other names and a failed
 * decode both yield no resource.
 */
#include "panel/PageProvider.h"

#include "common/EmbeddedData.h"

#include <TavroData.h>

namespace marrow
{
namespace
{
// The page's own key pair; web/scripts/pack.mjs scrambles with the same two.
constexpr std::uint64_t pageKey1 = 0x04358bed07845b30ULL;
constexpr std::uint64_t pageKey2 = 0xb09ddd7bb7480981ULL;
} // namespace

std::vector<std::uint8_t> decodeStoredPage()
{
    int size = 0;
    // Looking up an unknown name sets size to 0, which leads to an empty page.
    const auto* stored = TavroData::getNamedResource("webui_bin", size);
    return decodeEmbeddedData(stored, std::size_t(std::max(size, 0)), pageKey1, pageKey2);
}

std::optional<WebResource> providePage(const juce::String& path)
{
    // For example "/a/index.html?x=1" becomes "index.html", and "/" becomes empty and then takes
    // the default name.
    auto name = path.fromLastOccurrenceOf("/", false, false).upToFirstOccurrenceOf("?", false, false);
    if (name.isEmpty())
        name = "index.html";
    if (name != "index.html")
        return std::nullopt;

    const auto page = decodeStoredPage();
    if (page.empty())
        return std::nullopt;

    WebResource resource;
    resource.data.resize(page.size());
    std::memcpy(resource.data.data(), page.data(), page.size());
    resource.mimeType = "text/html";
    return resource;
}
} // namespace marrow
