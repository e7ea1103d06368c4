#pragma once

#include "processor/OrvikProcessor.h"

#include <string>

namespace proctest
{
// Switches on everything in the sound that has a cost or a code path of its
// own: every instrument's reverb and delay sends, ping-pong, master distortion
// and compressor, melodic toms and automatic fills (fill_every option index).
inline void switchOnEverything(marrow::OrvikProcessor& processor, float fillEveryOption)
{
    const auto set = [&processor](const std::string& id, float plainValue) {
        if (auto* parameter = processor.parameters().getParameter(id))
            parameter->setValueNotifyingHost(parameter->convertTo0to1(plainValue));
    };
    for (const char* prefix : {"bd_c", "sd_c", "lt_c", "mt_c", "ht_c", "rs", "hc", "chh", "ohh", "rc", "cr"})
    {
        set(std::string(prefix) + "_rev", 50.0f);
        set(std::string(prefix) + "_dly", 40.0f);
    }
    set("master_comp", 100.0f);
    set("master_dist", 2.0f);
    set("dly_pp", 1.0f);
    set("fill_every", fillEveryOption);
    processor.setup().melodicToms.store(true);
}
} // namespace proctest
