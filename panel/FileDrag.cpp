#include "panel/FileDrag.h"

namespace marrow
{
bool startFileDrag(juce::Component& source, const juce::File& file)
{
    if (!file.existsAsFile() || source.getPeer() == nullptr)
        return false;
    // JUCE's X11 drag puts "file://" before a plain path as it stands, so a
    // path with blanks would not be a valid URI in the "text/uri-list"; a
    // file URL with its escapes is offered unchanged.
    return juce::DragAndDropContainer::performExternalDragDropOfFiles({juce::URL(file).toString(false)}, false,
                                                                      &source);
}
} // namespace marrow
