/*
 * Turns kits into JSON text and back, and keeps them as files in one folder. A save goes from the
 * sanitised name through writeKitText to a file replacement, and a load goes from the listed name
 * through readKitText to the resolved sample paths. Kit files are written and deleted inside
 * KitListing::change, so the shared listing and the folder stay in step. The text readers return a
 * message, empty on success, and assign their outputs only after the last check.
 */
#include "library/KitFiles.h"

#include "common/BoundedText.h"
#include "common/DataFolder.h"
#include "common/FileContent.h"
#include "library/DocumentEnvelope.h"
#include "library/KitListing.h"
#include "processor/KitModel.h"
#include "processor/StateReader.h"

#include <nlohmann/json.hpp>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace marrow
{
namespace
{
constexpr const char* kitExtension = ".kit";
constexpr const char* kitFormat = "marrow-kit";
constexpr int kitVersion = 1;

// The longest product name repeated back in a refusal message.
constexpr int maximumQuotedProductLength = 60;

bool isForbiddenInName(juce::juce_wchar c)
{
    return isControlOrLayoutCharacter(c) || juce::String("/\\:*?\"<>|").containsChar(c);
}

// The file of a kit name. Built from the folder's path and the name as they
// stand, never through File::getChildFile, which would read a leading "~" as
// a home folder.
juce::File kitFile(const juce::File& folder, const juce::String& name)
{
    return juce::File(folder.getFullPathName() + juce::File::getSeparatorString() + name + kitExtension);
}

// Looks the home folder up by user id instead of through the environment, so a process that was
// handed another home still finds the user's own. A failed lookup, an unknown user or a path that
// is not absolute gives File(), which kitFolderBelow takes as no candidate.
juce::File realHomeFolder()
{
    // sysconf answers -1 when the system names no limit, hence the fallback size. The strings of
    // the entry point into this buffer, so it must live until the path has been copied into the
    // result.
    const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(static_cast<std::size_t>(suggested > 0 ? suggested : 16384));
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr
        || found->pw_dir == nullptr || found->pw_dir[0] != '/')
        return {};
    return juce::File(juce::String::fromUTF8(found->pw_dir));
}

juce::String fromUtf8(const std::string& text)
{
    return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}

// "version" read as an integer: a number is cut to a whole one, a text gives
// its leading integer, anything else counts as 0.
int readKitVersion(const nlohmann::json& kit)
{
    const auto member = kit.find("version");
    if (member == kit.end())
        return 0;
    // The clamp comes before the cast so that a huge version stays huge: 4294967296 cut to 32 bits
    // would be 0 and pass as an old kit, while here it becomes 1073741824 and is refused as newer.
    if (member->is_number_integer())
        return member->is_number_unsigned()
                   ? static_cast<int>(std::min<std::uint64_t>(member->get<std::uint64_t>(), 1u << 30))
                   : static_cast<int>(std::clamp<std::int64_t>(member->get<std::int64_t>(), -(1 << 30), 1 << 30));
    if (member->is_number_float())
    {
        const double value = member->get<double>();
        // Truncation lets 1.9 count as version 1, while 2.0 is already too new. The clamp keeps
        // the cast within the range of int, outside which it is undefined.
        return std::isfinite(value) ? static_cast<int>(std::clamp(std::trunc(value), -1.0e9, 1.0e9)) : 0;
    }
    if (member->is_string())
        return readLeadingInteger(fromUtf8(member->get<std::string>()));
    return 0;
}

// Unsigned is tested first because is_number_integer is true for unsigned numbers too, and a very
// large one read as signed would turn negative. Anything that is not a finite number gives
// nullopt, which makes readKitText skip that one parameter and not refuse the kit.
std::optional<int> kitNumber(const nlohmann::json& value)
{
    if (value.is_number_unsigned())
        return roundToKitValue(static_cast<double>(value.get<std::uint64_t>()));
    if (value.is_number_integer())
        return roundToKitValue(static_cast<double>(value.get<std::int64_t>()));
    if (value.is_number_float() && std::isfinite(value.get<double>()))
        return roundToKitValue(value.get<double>());
    return std::nullopt;
}

juce::String readPresetImport(const juce::XmlElement& document, KitValues& values, KitSamples* samples)
{
    const auto product = document.getStringAttribute("product");
    if (product != productName)
        return "A " + product.substring(0, maximumQuotedProductLength) + " preset, not " + productName;
    // The state is the first child element of the document. A document without one and a state
    // that readState turns down get the same message.
    const auto* state = document.getFirstChildElement();
    const auto read = state != nullptr ? readState(*state) : std::nullopt;
    if (!read)
        return "Damaged preset";
    KitValues found;
    for (const auto& parameter : read->parameters)
    {
        const auto id = parameter.getProperty("id").toString();
        if (isKitParameter(id))
            found[id] = roundToKitValue(static_cast<double>(parameter.getProperty("value")));
    }
    values = std::move(found);
    if (samples != nullptr)
        *samples = read->samples;
    return {};
}

int instrumentNamed(const std::string& id)
{
    for (int index = 0; index < instrumentCount; ++index)
        if (instrumentId(index) == id)
            return index;
    return -1;
}

// Accepts whole numbers from 0 to `high` inclusive. A number written as 12.0 is a float to the
// parser and is refused, as are texts and a missing key.
std::optional<int> wholeMember(const nlohmann::json& object, const char* key, int high)
{
    const auto member = object.find(key);
    if (member == object.end() || !member->is_number_integer())
        return std::nullopt;
    // The comparison is made in 64 bits before narrowing, so a number beyond the range of int
    // cannot wrap round into an accepted one.
    if (member->is_number_unsigned())
        return member->get<std::uint64_t>() <= static_cast<std::uint64_t>(high)
                   ? std::optional<int>(static_cast<int>(member->get<std::uint64_t>()))
                   : std::nullopt;
    const auto value = member->get<std::int64_t>();
    return value >= 0 && value <= high ? std::optional<int>(static_cast<int>(value)) : std::nullopt;
}

std::optional<std::string> textMember(const nlohmann::json& object, const char* key)
{
    const auto member = object.find(key);
    if (member == object.end() || !member->is_string())
        return std::nullopt;
    return member->get<std::string>();
}

// The kit's `samples` member: an object of instrument ids, each an object
// with a path, a hash and the start and end points.
std::optional<KitSamples> readKitSamples(const nlohmann::json& member)
{
    if (!member.is_object())
        return std::nullopt;
    KitSamples samples;
    // One bad entry refuses the whole member: an unknown instrument id, a missing field or a point
    // out of range. Instruments that are not mentioned stay empty.
    for (const auto& [id, sample] : member.items())
    {
        const int index = instrumentNamed(id);
        if (index < 0 || !sample.is_object())
            return std::nullopt;
        const auto path = textMember(sample, "path");
        const auto sha256 = textMember(sample, "sha256");
        // The limits differ by one because `end` is exclusive: with start below end, at least one
        // frame remains, so 0 to 1 is accepted and 0 to 0 is not.
        const auto start = wholeMember(sample, "start", maximumSampleFrames - 1);
        const auto end = wholeMember(sample, "end", maximumSampleFrames);
        if (!path || path->empty() || path->size() > static_cast<std::size_t>(maximumSamplePathBytes) || !sha256
            || !isSha256Text(fromUtf8(*sha256)) || !start || !end || *start >= *end
            || !juce::CharPointer_UTF8::isValidString(path->data(), static_cast<int>(path->size())))
            return std::nullopt;
        // The hash may be written in either letter case and is kept in lower case, so equal hashes
        // compare equal as text.
        samples[static_cast<std::size_t>(index)] =
            SampleRef{fromUtf8(*path), fromUtf8(*sha256).toLowerCase(), *start, *end};
    }
    return samples;
}
} // namespace

juce::String sanitizeKitName(const juce::String& text)
{
    const auto trimmed = text.trim();
    juce::String name;
    for (auto p = trimmed.getCharPointer(); !p.isEmpty(); ++p)
        name += juce::String::charToString(isForbiddenInName(*p) ? juce::juce_wchar('-') : *p);
    name = name.trim();
    // A loop, because removing a dot can uncover a blank and then another dot: ". .x" becomes ".x"
    // and then "x". A name of dots alone ends up empty, which callers must handle.
    while (name.startsWithChar('.'))
        name = name.substring(1).trimStart();
    // The cut comes last and can fall just behind a blank, so the end is trimmed again.
    if (name.length() > maximumKitNameLength)
        name = name.substring(0, maximumKitNameLength).trimEnd();
    return name;
}

juce::File kitFolderBelow(const juce::File& applicationData, const juce::File& realHome)
{
    juce::File base = applicationData;
    if (realHome != juce::File())
    {
        const auto candidate = realHome.getChildFile(".config");
        const auto maker = candidate.getChildFile("Marrow Works");
        const auto probe = maker.getChildFile(".probe");
        // createDirectory also succeeds for a folder that is already there but cannot be written
        // to, so only the probe file proves that kits can be saved. If either step fails, `base`
        // stays at the application data folder.
        if (maker.createDirectory().wasOk() && probe.replaceWithText("1"))
        {
            probe.deleteFile();
            base = candidate;
        }
    }
    const auto folder = tavroDataFolderBelow(base).getChildFile("Kits");
    // A failure is not reported here; saveKit creates the folder again and gives up when that
    // fails.
    folder.createDirectory();
    return folder;
}

juce::File kitFolder()
{
    return kitFolderBelow(juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory), realHomeFolder());
}

juce::StringArray listKits(const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& name : *KitListing::shared().names(folder))
        names.add(name);
    return names;
}

juce::String findKitName(const juce::File& folder, const juce::String& name)
{
    return KitListing::shared().find(folder, name);
}

bool loadKit(const juce::File& folder, const juce::String& name, KitValues& values, KitSamples* samples)
{
    // The name is first turned into the listed spelling, because on a case-sensitive file system
    // "bass" would not open "Bass.kit".
    const auto listed = findKitName(folder, name);
    if (listed.isEmpty())
        return false;
    const auto text =
        readTextFile(kitFile(folder, listed), static_cast<std::size_t>(maximumKitFileBytes), FileLinks::refuse);
    if (!text)
        return false;
    // The name inside the file is read but dropped: a kit in the folder goes by its file name,
    // even if the file was renamed.
    juce::String kitName;
    if (!readKitText(*text, kitName, values, samples).isEmpty())
        return false;
    if (samples != nullptr)
        resolveSamplePaths(*samples, folder);
    return true;
}

void resolveSamplePaths(KitSamples& samples, const juce::File& folder)
{
    for (auto& sample : samples)
        if (sample && !juce::File::isAbsolutePath(sample->path))
            sample->path = folder.getFullPathName() + juce::File::getSeparatorString() + sample->path;
}

juce::String saveKit(const juce::File& folder, const juce::String& name, const KitValues& values,
                     const KitSamples& samples)
{
    const auto saved = sanitizeKitName(name);
    if (saved.isEmpty() || folder == juce::File() || folder.createDirectory().failed())
        return {};
    // Must be looked up before the write, since afterwards the search could just as well return
    // the new spelling.
    const auto previous = findKitName(folder, saved);

    auto& listing = KitListing::shared();
    const auto text = writeKitText(saved, values, samples);
    if (!listing.change(folder, saved, true, [&] { return replaceFileContent(kitFile(folder, saved), text); }))
        return {};

    if (previous.isNotEmpty() && previous != saved)
    {
        // Only on a case-sensitive file system are there two files now.
        const auto names = listing.names(folder);
        const auto listed = [&](const juce::String& kit) {
            return std::find(names->begin(), names->end(), kit) != names->end();
        };
        // Both spellings must be listed before the old one is deleted. Where "bass" and "Bass" are
        // the same file, deleting the old name would remove the kit just written. The save counts
        // as done even if this deletion fails.
        if (listed(previous) && listed(saved))
            listing.change(folder, previous, false, [&] { return kitFile(folder, previous).deleteFile(); });
    }
    return saved;
}

bool deleteKit(const juce::File& folder, const juce::String& name)
{
    const auto listed = findKitName(folder, name);
    return listed.isNotEmpty()
           && KitListing::shared().change(folder, listed, false, [&] { return kitFile(folder, listed).deleteFile(); });
}

juce::String uniqueKitName(const juce::File& folder, const juce::String& name)
{
    auto base = sanitizeKitName(name);
    if (base.isEmpty())
        base = "Kit";
    const auto isTaken = [&](const juce::String& candidate) { return findKitName(folder, candidate).isNotEmpty(); };
    if (!isTaken(base))
        return base;

    // Without a blank the index is -1 and the tail is the whole name, so a purely numeric name
    // keeps its number: "808" leads to "808 2", while "Drum 7" is cut to "Drum" and leads to "Drum
    // 2".
    const int blank = base.lastIndexOfChar(' ');
    const auto tail = base.substring(blank + 1);
    if (blank >= 0 && tail.isNotEmpty() && tail.containsOnly("0123456789"))
        base = base.substring(0, blank);

    // The base is shortened to make room for the suffix: at 40 characters, " 2" leaves 38 and "
    // 10" leaves 37. The loop ends because each number gives a different candidate and the folder
    // holds a limited number of kits. The name is not reserved, merely free when checked.
    for (int n = 2;; ++n)
    {
        const auto suffix = " " + juce::String(n);
        const auto candidate = base.substring(0, maximumKitNameLength - suffix.length()).trimEnd() + suffix;
        if (!isTaken(candidate))
            return candidate;
    }
}

juce::String writeKitText(const juce::String& name, const KitValues& values, const KitSamples& samples)
{
    // The var takes shared ownership of the new object at once, and the plain pointer is good for
    // as long as the var lives. The same pairing is used for the objects below.
    auto* params = new juce::DynamicObject();
    const juce::var paramsVar(params);
    for (const auto& [id, value] : values)
        if (id.isNotEmpty())
            params->setProperty(id, value);

    auto* kit = new juce::DynamicObject();
    const juce::var kitVar(kit);
    kit->setProperty("format", kitFormat);
    kit->setProperty("version", kitVersion);
    kit->setProperty("product", productName);
    kit->setProperty("name", name);
    kit->setProperty("params", paramsVar);
    // The member is left out entirely when no instrument has a sample, which readKitText reads as
    // a kit without samples.
    if (std::any_of(samples.begin(), samples.end(), [](const auto& sample) { return sample.has_value(); }))
    {
        auto* byInstrument = new juce::DynamicObject();
        const juce::var byInstrumentVar(byInstrument);
        for (int index = 0; index < instrumentCount; ++index)
            if (const auto& sample = samples[static_cast<std::size_t>(index)])
            {
                auto* entry = new juce::DynamicObject();
                const juce::var entryVar(entry);
                entry->setProperty("path", sample->path);
                entry->setProperty("sha256", sample->sha256);
                entry->setProperty("start", sample->start);
                entry->setProperty("end", sample->end);
                const auto id = instrumentId(index);
                byInstrument->setProperty(juce::String::fromUTF8(id.data(), static_cast<int>(id.size())), entryVar);
            }
        kit->setProperty("samples", byInstrumentVar);
    }
    return juce::JSON::toString(kitVar, false, 15).replace("\r\n", "\n");
}

juce::String readKitText(const juce::String& text, juce::String& name, KitValues& values, KitSamples* samples)
{
    if (static_cast<std::size_t>(text.getNumBytesAsUTF8()) > maximumTextBytes)
        return "Not a kit file";
    // With exceptions turned off, broken JSON comes back as a discarded value. The type checks
    // before the later get calls matter for the same reason, as get throws on a wrong type.
    const auto kit = nlohmann::json::parse(text.toStdString(), nullptr, false);
    if (kit.is_discarded() || !kit.is_object())
        return "Not a kit file";

    const auto format = kit.find("format");
    if (format == kit.end() || !format->is_string() || format->get<std::string>() != kitFormat)
        return "Not a kit file";

    const auto product = kit.find("product");
    const auto productText =
        product != kit.end() && product->is_string() ? fromUtf8(product->get<std::string>()) : juce::String();
    if (productText.isEmpty())
        return "Not a kit file";
    if (productText != productName)
        return "A " + productText.substring(0, maximumQuotedProductLength) + " kit, not " + productName;

    // Checked after the product, so another product's kit is named as such whatever its version. A
    // missing version counts as 0 and passes.
    if (readKitVersion(kit) >= 2)
        return juce::String("Made by a newer ") + productName;

    const auto params = kit.find("params");
    if (params == kit.end() || !params->is_object())
        return "Damaged kit";

    KitValues found;
    for (const auto& [id, value] : params->items())
        if (const auto number = kitNumber(value))
            found[fromUtf8(id)] = *number;

    KitSamples foundSamples;
    // Checked even when the caller wants no samples, so a kit is accepted or refused alike for
    // every caller. A `samples` member that is null is present but no object, and so refuses the
    // kit.
    if (const auto member = kit.find("samples"); member != kit.end())
    {
        const auto read = readKitSamples(*member);
        if (!read)
            return "Damaged kit";
        foundSamples = *read;
    }

    const auto member = kit.find("name");
    // From here on nothing can refuse the kit, so the outputs may be changed.
    name = sanitizeKitName(member != kit.end() && member->is_string() ? fromUtf8(member->get<std::string>())
                                                                      : juce::String());
    values = std::move(found);
    if (samples != nullptr)
        *samples = foundSamples;
    return {};
}

juce::String readKitImport(const juce::String& text, juce::String& name, KitValues& values, KitSamples* samples)
{
    // The first character that is not blank decides: "{" means kit text, anything else is tried as
    // an XML preset.
    if (text.trimStart().startsWithChar('{'))
        return readKitText(text, name, values, samples);

    const auto document = parseBoundedXml(text);
    if (document == nullptr || document->getTagName() != documentTag
        || document->getStringAttribute("kind") != "preset")
        return "Not a kit file";
    const auto message = readPresetImport(*document, values, samples);
    // A preset supplies no kit name; the empty one tells the caller to choose another, such as the
    // file's.
    if (message.isEmpty())
        name.clear();
    return message;
}
} // namespace marrow
