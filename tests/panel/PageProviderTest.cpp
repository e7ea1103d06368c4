#include "panel/PageProvider.h"

#include <gtest/gtest.h>

namespace
{
std::string textOf(const marrow::WebResource& resource)
{
    return std::string(reinterpret_cast<const char*>(resource.data.data()), resource.data.size());
}
} // namespace

// The stored page is made by web/scripts/pack.mjs; decoding it here proves
// that the packer and the program agree on the key pair and the format.
TEST(PageProvider, StoredPageDecodesToTheSelfContainedPage)
{
    const auto page = marrow::decodeStoredPage();
    ASSERT_FALSE(page.empty());
    const std::string html(page.begin(), page.end());
    EXPECT_TRUE(html.starts_with("<!doctype html>"));
    EXPECT_NE(html.find("<title>Tavro</title>"), std::string::npos);
    EXPECT_NE(html.find("http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'"), std::string::npos);
    EXPECT_EQ(html.find("<script src"), std::string::npos);
    EXPECT_EQ(html.find("<script type=\"module\" src"), std::string::npos);
}

TEST(PageProvider, ServesThePageOnlyForItsOwnName)
{
    struct Case
    {
        const char* path;
        bool served;
    };
    const Case cases[] = {
        {"/index.html?ui=x", true}, {"index.html", true},         {"", true},         {"/", true},
        {"/index.html", true},      {"/deeper/index.html", true}, {"/app.js", false}, {"/INDEX.HTML", false},
        {"/index.htm", false},      {"/index.html/", true}, // the last segment is empty, which names the page
        {"/bridge", false},         {"/favicon.ico", false},
    };
    for (const auto& c : cases)
    {
        const auto resource = marrow::providePage(c.path);
        EXPECT_EQ(resource.has_value(), c.served) << c.path;
        if (resource)
        {
            EXPECT_EQ(resource->mimeType, "text/html");
            EXPECT_TRUE(textOf(*resource).starts_with("<!doctype html>"));
        }
    }
}
