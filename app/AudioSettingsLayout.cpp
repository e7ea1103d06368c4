/*
 * Computes the settings window's sizes and positions from plain numbers, without touching a
 * component. The content size is chosen first from the screen and the selector's height, the
 * window is then fitted into the user area, and the content is split into viewport and footer.
 * Both the size and the split rely on the same footer height.
 */
#include "app/AudioSettingsLayout.h"

#include <algorithm>

namespace audiosettings
{
namespace
{
constexpr int maximumFooterHeight = 52;
constexpr int gap = 8;
} // namespace

juce::Point<int> contentSizeFor(juce::Rectangle<int> userArea, int border, int selectorHeight)
{
    border = std::max(40, border);
    const bool wide = userArea.getWidth() >= 700;
    const int widthBudget = userArea.getWidth() - (wide ? 80 : 24);
    const int heightBudget = userArea.getHeight() - (wide ? 40 : 12);

    const int width = std::min(500, widthBudget);
    const int available = std::max(240, heightBudget - border);
    // 188 + 52 = 240, so the height does not jump at the threshold. On 1280 x 800 with a border of
    // 40, a selector of 400 gives min(720, 452) = 452.
    const int height = selectorHeight < 188 ? 240 : std::min(available, selectorHeight + maximumFooterHeight);
    return {width, height};
}

juce::Rectangle<int> placeWindow(juce::Rectangle<int> window, juce::Rectangle<int> userArea,
                                 std::optional<juce::Rectangle<int>> centreOn)
{
    if (centreOn)
    {
        const auto centre = centreOn->getCentre();
        window.setPosition(centre.x - window.getWidth() / 2, centre.y - window.getHeight() / 2);
    }
    const int width = std::min(window.getWidth(), userArea.getWidth());
    const int height = std::min(window.getHeight(), userArea.getHeight());
    // The inner max keeps the upper limit from falling below the lower one, which std::clamp
    // requires; a window wider than the area lands on its left edge.
    const int x = std::clamp(window.getX(), userArea.getX(),
                             userArea.getX() + std::max(0, userArea.getWidth() - window.getWidth()));
    const int y = std::clamp(window.getY(), userArea.getY(),
                             userArea.getY() + std::max(0, userArea.getHeight() - window.getHeight()));
    return {x, y, width, height};
}

ContentLayout layoutContent(int width, int height, bool showRetry)
{
    ContentLayout layout;
    const int footer = std::min(height, maximumFooterHeight);
    layout.viewport = {0, 0, width, height - footer};

    const int right = std::max(0, width - 32);
    const int buttonWidth = std::min(right, 96);
    const int buttonHeight = std::max(0, footer - 20);
    const int buttonY = height - footer + 10;
    // At 500 x 452, `right` is 468 and the button spans 388 to 484, at y 410 and 32 high. With the
    // retry button at 284 to 380, the notice is left 16 to 276.
    layout.done = {right - buttonWidth + 16, buttonY, buttonWidth, buttonHeight};

    int noticeRight = layout.done.getX() - gap;
    if (showRetry)
    {
        const int retryWidth = std::min(buttonWidth, std::max(0, noticeRight - 16));
        layout.retry = {noticeRight - retryWidth, buttonY, retryWidth, buttonHeight};
        noticeRight = layout.retry.getX() - gap;
    }
    layout.notice = {16, height - footer + 4, std::max(0, noticeRight - 16), std::max(0, footer - 8)};
    return layout;
}

int selectorWidthFor(int viewportWidth, int viewportHeight, int selectorHeight, int scrollBarThickness)
{
    return viewportWidth - (selectorHeight > viewportHeight ? scrollBarThickness : 0);
}
} // namespace audiosettings
