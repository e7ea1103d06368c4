/*
 * Carries the per-step details of a pattern between the page's text rows and the engine's lanes,
 * in both directions. The page counts lanes by instrument and the pattern by engine slot, so rows
 * pass through slotForInstrument on the way in and out. Incoming rows are parsed one by one and a
 * row that fails leaves the old one in place, whether it comes from a direct edit or from a stored
 * object. Outgoing rows use the same keys that readDetailRows looks up, so what putDetailRows
 * writes can be read back.
 */
#include "panel/StepDetailFunctions.h"

#include "catalogue/InstrumentTable.h"
#include "catalogue/ParameterCatalogue.h"
#include "panel/NativeArguments.h"
#include "processor/OrvikProcessor.h"
#include "processor/StateStepDetails.h"
#include "processor/StateText.h"

namespace marrow
{
namespace
{
// Argument 0 is the instrument. With the five kinds, the lane's rows are arguments 1 to 5 and the
// fill's 6 to 10, so the fill's locks (k = 4) are at 1 + 5 + 4 = 10. The order of `detailKinds` is
// therefore part of the page's calling convention.
constexpr int firstRowArgument = 1;
constexpr auto kindCount = static_cast<int>(detailKinds.size());

// The snapshot's key of a row, as in a saved state.
juce::Identifier rowKey(DetailKind kind, bool fillRow)
{
    return detailAttributePrefix(kind, fillRow);
}

template <typename Row>
void readRowArgument(const juce::Array<juce::var>& args, int index, DetailKind kind, Row& row)
{
    const auto value = argumentAt(args, index);
    if (!value.isString())
        return;
    // Parsing works on a copy, so a text that fails halfway cannot leave the row partly changed.
    Row read = row;
    if (readDetailRow(kind, value.toString(), read))
        row = read;
}
} // namespace

void seqDetails(OrvikProcessor& processor, const juce::Array<juce::var>& args)
{
    if (!hasArgument(args, 0))
        return;
    const auto lane = static_cast<std::size_t>(slotForInstrument(argumentInstrument(args, 0)));
    // All rows go in through one editPattern call, so they form a single edit of the pattern.
    processor.editPattern([&](Pattern& pattern) {
        for (int k = 0; k < kindCount; ++k)
        {
            const DetailKind kind = detailKinds[static_cast<std::size_t>(k)];
            readRowArgument(args, firstRowArgument + k, kind, pattern.details[lane]);
            readRowArgument(args, firstRowArgument + kindCount + k, kind, pattern.fillDetails[lane]);
        }
    });
}

void seqSeed(OrvikProcessor& processor, const juce::Array<juce::var>& args)
{
    const auto value = argumentAt(args, 0);
    if (!value.isString())
        return;
    if (const auto seed = parseHexNumber(value.toString(), 16))
        processor.editSettings([seed](SequencerSettings& settings) { settings.seed = *seed; });
}

void putDetailRows(juce::DynamicObject& object, const Pattern& pattern)
{
    for (const bool fillRow : {false, true})
        for (const DetailKind kind : detailKinds)
        {
            juce::Array<juce::var> rows;
            for (int instrument = 0; instrument < instrumentCount; ++instrument)
            {
                const auto lane = static_cast<std::size_t>(slotForInstrument(instrument));
                rows.add(fillRow ? detailRowText(kind, pattern.fillDetails[lane])
                                 : detailRowText(kind, pattern.details[lane]));
            }
            object.setProperty(rowKey(kind, fillRow), rows);
        }
}

void putStepDetails(juce::DynamicObject& seq, const Pattern& pattern, const SequencerSettings& settings)
{
    putDetailRows(seq, pattern);
    seq.setProperty("seed", hexNumber(settings.seed, 16));
}

void readDetailRows(const juce::var& object, Pattern& pattern)
{
    for (const bool fillRow : {false, true})
        for (const DetailKind kind : detailKinds)
        {
            const auto* rows = object[rowKey(kind, fillRow)].getArray();
            // A list of the wrong length is skipped whole, since its rows could not be matched to
            // instruments with certainty; the other keys are still read.
            if (rows == nullptr || rows->size() != instrumentCount)
                continue;
            for (int instrument = 0; instrument < instrumentCount; ++instrument)
            {
                const auto lane = static_cast<std::size_t>(slotForInstrument(instrument));
                const auto& row = rows->getReference(instrument);
                if (!row.isString())
                    continue;
                // The row is wrapped as a one-element argument list so that it passes the same
                // test as a row sent by "seqDetails".
                if (fillRow)
                    readRowArgument(juce::Array<juce::var>{row}, 0, kind, pattern.fillDetails[lane]);
                else
                    readRowArgument(juce::Array<juce::var>{row}, 0, kind, pattern.details[lane]);
            }
        }
}

juce::var lockableParameterIds()
{
    juce::Array<juce::var> instruments;
    for (int instrument = 0; instrument < instrumentCount; ++instrument)
    {
        juce::Array<juce::var> ids;
        // Ids past `lockCount` are dropped from the end, never from the middle, because a position
        // in this list is the lock index.
        for (const auto id : instrumentParameterIds(instrument))
            if (ids.size() < lockCount)
                ids.add(juce::String::fromUTF8(id.data(), static_cast<int>(id.size())));
        instruments.add(ids);
    }
    return instruments;
}
} // namespace marrow
