#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace audiosettings
{
// The geometry of the audio and MIDI settings window, as plain functions of
// the sizes involved so that every screen can be tried without one.

// The user area laid out for when the system names no display.
inline const juce::Rectangle<int> fallbackUserArea{0, 0, 1280, 800};

// The content size on a display with `userArea`, for a window whose frame
// adds `border` to the content's height (at least 40 is counted) and a
// device selector `selectorHeight` high: 500 wide at most, within 80 (wide
// screens) or 24 (below 700) of the area's width; as high as the selector
// and the footer, within the area's height less its margin and the border,
// never below 240, and 240 for a selector below 188.
juce::Point<int> contentSizeFor(juce::Rectangle<int> userArea, int border, int selectorHeight);

// Where the window goes: with `centreOn`, centred on it (halves truncated
// toward zero), otherwise where it is; then clamped into `userArea`, its
// size no larger than the area.
juce::Rectangle<int> placeWindow(juce::Rectangle<int> window, juce::Rectangle<int> userArea,
                                 std::optional<juce::Rectangle<int>> centreOn);

// The content's parts for content bounds `width` x `height`: the viewport
// above a footer of at most 52 pixels; the "Done" button at the footer's
// right (96 x 32 with a 16-pixel margin on a normal dialog); the notice at
// the footer's left, beside the "Try again" button when that shows.
struct ContentLayout
{
    juce::Rectangle<int> viewport;
    juce::Rectangle<int> done;
    juce::Rectangle<int> retry;
    juce::Rectangle<int> notice;
};
ContentLayout layoutContent(int width, int height, bool showRetry);

// The device selector's width in a viewport `viewportWidth` x
// `viewportHeight`: the viewport's, less the scroll bar when the selector is
// taller than the viewport.
int selectorWidthFor(int viewportWidth, int viewportHeight, int selectorHeight, int scrollBarThickness);
} // namespace audiosettings
