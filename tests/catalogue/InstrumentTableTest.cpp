/*
 * Pins down the fixed tables that tie instruments to engine slots, bit masks, names and MIDI
 * notes. Instruments and slots are numbered alike except for two swapped pairs, and the mask
 * conversions must follow the same swap. Conversions are run in both directions so that each pair
 * of functions is shown to agree. Numbers outside the table give -1, a null pointer or empty text,
 * depending on the function.
 */
#include "catalogue/InstrumentTable.h"

#include <gtest/gtest.h>

using namespace marrow;

TEST(InstrumentTable, SlotAndInstrumentOrdersSwapHatsAndCymbals)
{
    // Indexed by instrument: 7 and 8 trade places, as do 9 and 10, so instrument 9 sits in slot
    // 10.
    const int slotOfInstrument[instrumentCount] = {0, 1, 2, 3, 4, 5, 6, 8, 7, 10, 9};
    for (int i = 0; i < instrumentCount; ++i)
    {
        EXPECT_EQ(slotForInstrument(i), slotOfInstrument[i]) << i;
        EXPECT_EQ(instrumentForSlot(slotForInstrument(i)), i) << i;
        EXPECT_EQ(instrumentInfo(i)->engineSlot, slotOfInstrument[i]);
    }
    for (const int outside : {-1, 11, 1000})
    {
        EXPECT_EQ(slotForInstrument(outside), -1);
        EXPECT_EQ(instrumentForSlot(outside), -1);
        EXPECT_EQ(instrumentInfo(outside), nullptr);
    }
}

TEST(InstrumentTable, MaskConversionSwapsBitsSevenEightAndNineTen)
{
    struct Case
    {
        uint32_t from;
        uint32_t to;
    };
    // One table serves both directions because a swap undoes itself. Bit 7 (0x080) becomes bit 8
    // (0x100) and back again. Bits 11 and up belong to no instrument and are dropped, so
    // 0xFFFFF800 gives 0.
    const Case cases[] = {
        {0x000, 0x000},     {0x07F, 0x07F},       {1u << 7, 1u << 8},
        {1u << 8, 1u << 7}, {1u << 9, 1u << 10},  {1u << 10, 1u << 9},
        {0x7FF, 0x7FF},     {0xFFFFF800u, 0x000}, {(1u << 7) | (1u << 10) | 1u, (1u << 8) | (1u << 9) | 1u},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(slotMaskFromInstrumentMask(c.from), c.to) << std::hex << c.from;
        EXPECT_EQ(instrumentMaskFromSlotMask(c.from), c.to) << std::hex << c.from;
    }
    // Goes through all the masks in range, not just samples: converting there and back must
    // restore the mask, and each bit must land in its instrument's slot.
    for (uint32_t mask = 0; mask <= slotMaskBits; ++mask)
    {
        ASSERT_EQ(instrumentMaskFromSlotMask(slotMaskFromInstrumentMask(mask)), mask);
        // Bit n of the slot mask is the instrument whose slot is n.
        const uint32_t slots = slotMaskFromInstrumentMask(mask);
        for (int i = 0; i < instrumentCount; ++i)
            ASSERT_EQ((mask >> i) & 1u, (slots >> slotForInstrument(i)) & 1u);
    }
}

TEST(InstrumentTable, IdsNamesAndBusNames)
{
    EXPECT_EQ(instrumentId(0), "bd");
    EXPECT_EQ(instrumentName(0), "Bass Drum");
    EXPECT_EQ(instrumentId(7), "chh");
    EXPECT_EQ(instrumentName(7), "Closed Hat");
    EXPECT_EQ(instrumentId(10), "rc");
    EXPECT_EQ(instrumentName(10), "Ride");
    EXPECT_EQ(instrumentInfo(6)->busName, "CP");
    EXPECT_EQ(instrumentInfo(9)->busName, "CY");
    EXPECT_EQ(instrumentId(11), "");
    EXPECT_EQ(instrumentName(11), "");
    EXPECT_EQ(instrumentId(-1), "");
}

TEST(InstrumentTable, NoteInputUnderBothMaps)
{
    struct Case
    {
        int note;
        bool generalMidi;
        int instrument;
    };
    // Under General MIDI several notes may play one instrument: 43, 47 and 48 all give instrument
    // 3. Note 44 lies inside the range and still plays nothing.
    const Case cases[] = {
        // Drum Rack: 36..46 are the instruments in order, nothing else plays.
        {36, false, 0},
        {37, false, 1},
        {43, false, 7},
        {46, false, 10},
        {35, false, -1},
        {47, false, -1},
        {0, false, -1},
        {127, false, -1},
        {-1, false, -1},
        // General MIDI, notes 35..51.
        {35, true, 0},
        {36, true, 0},
        {37, true, 5},
        {38, true, 1},
        {39, true, 6},
        {40, true, 1},
        {41, true, 2},
        {42, true, 7},
        {43, true, 3},
        {44, true, -1},
        {45, true, 4},
        {46, true, 8},
        {47, true, 3},
        {48, true, 3},
        {49, true, 9},
        {50, true, 4},
        {51, true, 10},
        {34, true, -1},
        {52, true, -1},
        {-5, true, -1},
        {1000, true, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(instrumentForNote(c.note, c.generalMidi), c.instrument)
            << "note " << c.note << (c.generalMidi ? " GM" : " rack");
}

TEST(InstrumentTable, NoteOutputUnderBothMaps)
{
    // Each instrument sends a single note even where several would play it: instrument 3 sends 43,
    // though 47 and 48 reach it too. Under the rack map the note is 36 plus the instrument, so
    // instrument 10 sends 46.
    const int generalMidi[instrumentCount] = {36, 38, 41, 43, 45, 37, 39, 42, 46, 49, 51};
    for (int i = 0; i < instrumentCount; ++i)
    {
        EXPECT_EQ(noteForInstrument(i, false), 36 + i);
        EXPECT_EQ(noteForInstrument(i, true), generalMidi[i]);
        // What an instrument sends plays that instrument again.
        EXPECT_EQ(instrumentForNote(noteForInstrument(i, false), false), i);
        EXPECT_EQ(instrumentForNote(noteForInstrument(i, true), true), i);
    }
    EXPECT_EQ(noteForInstrument(11, false), -1);
    EXPECT_EQ(noteForInstrument(11, true), -1);
    EXPECT_EQ(noteForInstrument(-3, true), -1);
}
