/*
 * Builds a plain JUCE document window with a stray button and a fixed-size content component, runs
 * the finishing step on it and checks the result by size, visibility and desktop style flags.
 */
#include "app/SessionWindow.h"

#include <gtest/gtest.h>

// JUCE's standalone window brings a title-bar options button with its own
// menu; Tavro's window must show none of it, whatever the title bar style.
TEST(SessionWindow, FinishingGivesANativeResizableWindowWithoutTheOptionsButton)
{
    juce::DocumentWindow window("Tavro", juce::Colours::black,
                                juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, false);
    juce::TextButton options("Options");
    window.Component::addAndMakeVisible(options);
    juce::Component content;
    content.setSize(1000, 625);
    window.setContentNonOwned(&content, true);

    marrow::finishSessionWindow(window);

    EXPECT_TRUE(window.isUsingNativeTitleBar());
    EXPECT_EQ(content.getWidth(), 1000) << "the editor keeps its size when JUCE's title bar goes";
    EXPECT_EQ(content.getHeight(), 625);
    EXPECT_EQ(window.getWidth(), 1000);
    EXPECT_EQ(window.getHeight(), 625);
    EXPECT_FALSE(options.isVisible());
    EXPECT_TRUE(content.isVisible());
    EXPECT_TRUE(window.isResizable());

    // The window was constructed with minimise and close buttons only, so the maximise flag has to
    // come from the finishing step.
    const auto flags = window.getDesktopWindowStyleFlags();
    EXPECT_NE(flags & juce::ComponentPeer::windowHasMinimiseButton, 0);
    EXPECT_NE(flags & juce::ComponentPeer::windowHasMaximiseButton, 0);
    EXPECT_NE(flags & juce::ComponentPeer::windowHasCloseButton, 0);
    EXPECT_NE(flags & juce::ComponentPeer::windowIsResizable, 0);

    for (auto* child : window.getChildren())
        EXPECT_EQ(dynamic_cast<juce::ResizableCornerComponent*>(child), nullptr);
    // The content is a local that the window does not own and that is destroyed first, so it is
    // detached here.
    window.clearContentComponent();
}
