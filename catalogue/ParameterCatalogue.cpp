/*
 * Keeps one compile-time table with a row per host parameter and hands out views of it: the whole
 * table, its catalogue part, the index of one id, or the ids of one instrument. A row's position
 * is its host index, so moving a row changes what that index means to callers. Three small
 * builders make the rows and tie each kind to its options. The views point at static data and stay
 * valid for the whole run; only the id list is built on request.
 */
#include "catalogue/ParameterCatalogue.h"

#include "catalogue/InstrumentTable.h"

#include <array>

namespace marrow
{
namespace
{
// The option lists have static storage because the rows keep spans into them, not copies.
constexpr std::array<std::string_view, 2> noteMapOptions{"Drum Rack (36+)", "General MIDI"};
constexpr std::array<std::string_view, 7> distortionOptions{"Diode", "Hard Clip",  "SAT",     "BFZ",
                                                            "PDIST", "Wavefolder", "Bitcrush"};
// This list puts "Off" in front, so each distortion sits one index higher than in
// distortionOptions: "Diode" is 0 there and 1 here. An index can't be passed between the two
// unchanged.
constexpr std::array<std::string_view, 8> masterDistortionOptions{"Off", "Diode", "Hard Clip",  "SAT",
                                                                  "BFZ", "PDIST", "Wavefolder", "Bitcrush"};
// Stored values are indices into this exact, unsorted order.
constexpr std::array<std::string_view, 16> delayTimeOptions{"1/32", "1/16T", "1/16", "1/8T", "1/16.", "1/8",
                                                            "1/4T", "1/8.",  "1/4",  "1/2T", "1/4.",  "1/2",
                                                            "1/2.", "1/64T", "1/64", "1/32T"};
// Used by hat_choke and dly_pp, which are choices with two options and not of the onOff kind, so
// code that switches on the kind meets them as choices.
constexpr std::array<std::string_view, 2> offOnOptions{"Off", "On"};
// The stored value is the option index, not the number of bars: 2 means "4 bars" and 4 means "16
// bars".
constexpr std::array<std::string_view, 5> fillEveryOptions{"Off", "2 bars", "4 bars", "8 bars", "16 bars"};

// Leaves the options empty; the kind alone tells a reader of the row what values it takes.
constexpr ParameterInfo integer(std::string_view id, std::string_view name)
{
    return {id, name, ParameterKind::integer, {}};
}

// N lets one builder accept lists of different sizes. The array must come in by reference: the
// span points into it, and a by-value parameter would leave the row pointing at a copy that is
// gone after the return.
template <size_t N>
constexpr ParameterInfo choice(std::string_view id, std::string_view name,
                               const std::array<std::string_view, N>& options)
{
    return {id, name, ParameterKind::choice, std::span<const std::string_view>(options)};
}

constexpr ParameterInfo onOff(std::string_view id, std::string_view name)
{
    return {id, name, ParameterKind::onOff, {}};
}

// The array size is fixed by parameterCount: a surplus row fails to compile, but a missing one
// leaves an empty-id row at the end, so change the counts together with the rows. An instrument's
// rows are not contiguous: bd_c_level is at 8, while bd_c_rev is at 96 and the pans come later
// still. The rc rows also precede the cr rows, unlike the instrument order that the mutes follow.
// The mutes start at index 111, which puts mute_chh at 118, fill at 122 and fill_every at 123.
constexpr std::array<ParameterInfo, parameterCount> parameters{{
    choice("note_map", "Note Map", noteMapOptions),
    integer("bd_c_tune", "BD Tune"),
    integer("bd_c_attack", "BD Attack"),
    integer("bd_c_decay", "BD Decay"),
    integer("bd_c_sweep_depth", "BD P. Depth"),
    integer("bd_c_pitch_mod", "BD Pitch"),
    integer("bd_c_drive", "BD Drive"),
    choice("bd_c_dist_type", "BD Distortion", distortionOptions),
    integer("bd_c_level", "BD Level"),
    integer("sd_c_tune", "SN Tune"),
    integer("sd_c_noise_decay", "SN Tone"),
    integer("sd_c_snappy", "SN Snappy"),
    integer("sd_c_drive", "SN Drive"),
    choice("sd_c_dist_type", "SN Distortion", distortionOptions),
    integer("sd_c_level", "SN Level"),
    integer("sd_c_rev", "SN Rev"),
    integer("sd_c_dly", "SN Dly"),
    integer("lt_c_tune", "LT Tune"),
    integer("lt_c_decay", "LT Decay"),
    integer("lt_c_attack", "LT Attack"),
    integer("lt_c_drive", "LT Drive"),
    choice("lt_c_dist_type", "LT Distortion", distortionOptions),
    integer("lt_c_level", "LT Level"),
    integer("lt_c_rev", "LT Rev"),
    integer("lt_c_dly", "LT Dly"),
    integer("mt_c_tune", "MT Tune"),
    integer("mt_c_decay", "MT Decay"),
    integer("mt_c_attack", "MT Attack"),
    integer("mt_c_drive", "MT Drive"),
    choice("mt_c_dist_type", "MT Distortion", distortionOptions),
    integer("mt_c_level", "MT Level"),
    integer("mt_c_rev", "MT Rev"),
    integer("mt_c_dly", "MT Dly"),
    integer("ht_c_tune", "HT Tune"),
    integer("ht_c_decay", "HT Decay"),
    integer("ht_c_attack", "HT Attack"),
    integer("ht_c_drive", "HT Drive"),
    choice("ht_c_dist_type", "HT Distortion", distortionOptions),
    integer("ht_c_level", "HT Level"),
    integer("ht_c_rev", "HT Rev"),
    integer("ht_c_dly", "HT Dly"),
    integer("rs_tune", "RM Tune"),
    integer("rs_saturation", "RM Drive"),
    choice("rs_dist_type", "RM Distortion", distortionOptions),
    integer("rs_volume", "RM Level"),
    integer("rs_rev", "RM Rev"),
    integer("rs_dly", "RM Dly"),
    integer("hc_tune", "CP Tune"),
    integer("hc_decay", "CP Tail"),
    integer("hc_drive", "CP Drive"),
    choice("hc_dist_type", "CP Distortion", distortionOptions),
    integer("hc_volume", "CP Level"),
    integer("hc_rev", "CP Rev"),
    integer("hc_dly", "CP Dly"),
    integer("chh_decay", "CH Decay"),
    integer("chh_pitch", "CH Tune"),
    integer("chh_drive", "CH Drive"),
    choice("chh_dist_type", "CH Distortion", distortionOptions),
    integer("chh_volume", "CH Level"),
    integer("chh_rev", "CH Rev"),
    integer("chh_dly", "CH Dly"),
    integer("ohh_decay", "OH Decay"),
    integer("ohh_pitch", "OH Tune"),
    integer("ohh_drive", "OH Drive"),
    choice("ohh_dist_type", "OH Distortion", distortionOptions),
    integer("ohh_volume", "OH Level"),
    integer("ohh_rev", "OH Rev"),
    integer("ohh_dly", "OH Dly"),
    integer("rc_decay", "RD Decay"),
    integer("rc_pitch", "RD Tune"),
    integer("rc_drive", "RD Drive"),
    choice("rc_dist_type", "RD Distortion", distortionOptions),
    integer("rc_volume", "RD Level"),
    integer("rc_rev", "RD Rev"),
    integer("rc_dly", "RD Dly"),
    integer("cr_decay", "CY Decay"),
    integer("cr_pitch", "CY Tune"),
    integer("cr_drive", "CY Drive"),
    choice("cr_dist_type", "CY Distortion", distortionOptions),
    integer("cr_volume", "CY Level"),
    integer("cr_rev", "CY Rev"),
    integer("cr_dly", "CY Dly"),
    choice("master_dist", "Master Dist", masterDistortionOptions),
    integer("master_drive", "Master Drive"),
    integer("master_comp", "Comp"),
    integer("volume", "Volume"),
    integer("vel_depth", "Velocity"),
    integer("rev_decay", "Rev Decay"),
    integer("rev_tone", "Rev Tone"),
    integer("rev_hpf", "Rev HPF"),
    integer("rev_level", "Rev Level"),
    choice("dly_time", "Dly Time", delayTimeOptions),
    integer("dly_fdbk", "Dly Fdbk"),
    integer("dly_tone", "Dly Tone"),
    integer("dly_hpf", "Dly HPF"),
    integer("dly_level", "Dly Level"),
    integer("bd_c_rev", "BD Rev"),
    integer("bd_c_dly", "BD Dly"),
    choice("hat_choke", "Hat Choke", offOnOptions),
    integer("bd_c_pan", "BD Pan"),
    integer("sd_c_pan", "SN Pan"),
    integer("lt_c_pan", "LT Pan"),
    integer("mt_c_pan", "MT Pan"),
    integer("ht_c_pan", "HT Pan"),
    integer("rs_pan", "RM Pan"),
    integer("hc_pan", "CP Pan"),
    integer("chh_pan", "CH Pan"),
    integer("ohh_pan", "OH Pan"),
    integer("rc_pan", "RD Pan"),
    integer("cr_pan", "CY Pan"),
    choice("dly_pp", "Dly Ping-Pong", offOnOptions),
    // Read by the processor itself: mutes in instrument order, then fills.
    onOff("mute_bd", "Mute Bass Drum"),
    onOff("mute_sd", "Mute Snare Drum"),
    onOff("mute_lt", "Mute Low Tom"),
    onOff("mute_mt", "Mute Mid Tom"),
    onOff("mute_ht", "Mute Hi Tom"),
    onOff("mute_rs", "Mute Rim Shot"),
    onOff("mute_hc", "Mute Hand Clap"),
    onOff("mute_chh", "Mute Closed Hat"),
    onOff("mute_ohh", "Mute Open Hat"),
    onOff("mute_cr", "Mute Crash"),
    onOff("mute_rc", "Mute Ride"),
    onOff("fill", "Fill"),
    choice("fill_every", "Fill every", fillEveryOptions),
}};
} // namespace

std::span<const ParameterInfo> parameterTable() noexcept
{
    return parameters;
}

std::span<const ParameterInfo> parameterCatalogue() noexcept
{
    // Works only while the catalogue rows come first: the view ends with dly_pp at index 110, and
    // a row added for the processor itself belongs after it.
    return std::span<const ParameterInfo>(parameters).first(catalogueParameterCount);
}

int parameterIndex(std::string_view id) noexcept
{
    // A linear scan with exact, case-sensitive comparison, so "bd_c_tune" gives 1 and "BD_C_TUNE"
    // gives -1. Its cost grows with the row's position, which matters if it is called often.
    for (size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].id == id)
            return static_cast<int>(i);
    return -1;
}

std::vector<std::string_view> instrumentParameterIds(int index)
{
    std::vector<std::string_view> ids;
    const std::string_view instrument = instrumentId(index);
    if (instrument.empty())
        return ids;
    // The size test must come first, as it keeps the index of the underscore inside the id. For
    // "rs", the id "rs_tune" passes because its character 2 is "_". Mutes are left out, since
    // "mute_rs" starts with "mute" and not with the instrument's id.
    for (const auto& parameter : parameters)
        if (parameter.id.size() > instrument.size() && parameter.id.starts_with(instrument)
            && parameter.id[instrument.size()] == '_')
            ids.push_back(parameter.id);
    // The views refer to string literals in the table, so they outlive this vector.
    return ids;
}
} // namespace marrow
