#include "panel/PanelNote.h"

namespace marrow
{
void writePanelNote(const juce::Array<juce::var>& args, std::ostream& stream)
{
    auto text = args.isEmpty() ? std::string() : args.getReference(0).toString().toStdString();
    for (auto& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = ' ';
    stream << "Marrow Works panel: " << text << '\n';
    stream.flush();
}
} // namespace marrow
