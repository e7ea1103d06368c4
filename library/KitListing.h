#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace marrow
{
// The kit names of kit folders, listed once and kept, so that a kit call in a
// folder of a hundred thousand files does not read the whole folder again.
// A folder is listed anew when its identity or change time differs from the
// one seen at the last listing, and also while that listing is younger than
// the file system's timestamps can tell apart (a change in the same tick
// would otherwise go unseen). Tavro's own saves and deletions update the kept
// names in place (a change another program makes in the very tick of such a
// write shows at the folder's next change or the next start). Listing removes what a save cut short leaves behind:
// temporary files of replaceFileContent's pattern (".<hex>.tmp") older than
// a minute. Any thread; one lock for all folders.
class KitListing
{
public:
    // The process's one listing.
    static KitListing& shared();

    // Kit names (files "*.kit", hidden files skipped, regular files only:
    // the entry's own type, so nothing else is ever opened; names that are
    // not UTF-8 skipped too), sorted ignoring case; names equal but for case
    // in code point order.
    using Names = std::vector<juce::String>;
    std::shared_ptr<const Names> names(const juce::File& folder);

    // The first listed name equal to `name` ignoring case, or empty.
    juce::String find(const juce::File& folder, const juce::String& name);

    // Runs `change`, Tavro's own write of the kit file `name` (`exists`
    // afterwards: saved, else deleted), and keeps the listing in step with
    // it when it succeeds. Returns what `change` returned.
    bool change(const juce::File& folder, const juce::String& name, bool exists, const std::function<bool()>& change);

    // Seconds a temporary file must be old before a listing removes it.
    static constexpr int staleTemporarySeconds = 60;

private:
    struct Folder;
    Folder& entry(const juce::File& folder);
    void refresh(Folder& folder, const juce::File& where);

    std::mutex lock;
    std::map<juce::String, std::unique_ptr<Folder>> folders;
};
} // namespace marrow
