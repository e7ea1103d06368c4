#include "app/TavroApp.h"

// Tavro's process entry. JUCE's application main also serves the web view's
// helper process (started again from this executable with its own argument),
// which never constructs the application object.
int main(int argc, char* argv[])
{
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return new marrow::TavroApp(); };
    return juce::JUCEApplicationBase::main(argc, const_cast<const char**>(argv));
}
