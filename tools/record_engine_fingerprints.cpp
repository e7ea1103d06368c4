// Developer tool: renders every engine scenario of tests/engine and prints
// their fingerprints as the C++ table the engine's reference test compares
// against. Run it on the engine whose output is the reference, then commit
// the table:
//
//   tavro-record-fingerprints | clang-format --assume-filename=x.h > tests/engine/EngineFingerprints.h

#include "tests/engine/EngineScenarios.h"

#include <cinttypes>
#include <cstdio>

int main()
{
    std::printf("#pragma once\n\n");
    std::printf("// Fingerprints of the engine scenarios (EngineScenarios.cpp), written by\n");
    std::printf("// tools/record_engine_fingerprints.cpp from the engine that set the\n");
    std::printf("// reference sound. Do not edit by hand.\n\n");
    std::printf("#include \"EngineScenarios.h\"\n\n");
    std::printf("namespace marrow\n{\n");
    std::printf("inline constexpr EngineFingerprint engineFingerprints[] = {\n");
    for (int index = 0; index < marrow::engineScenarioCount(); ++index)
    {
        const auto name = marrow::engineScenarioName(index);
        const auto print = marrow::fingerprintOf(name, marrow::renderEngineScenario(index));
        std::printf("    {\"%.*s\", %" PRIu64 "u, 0x%016" PRIx64 "u, {0x%08" PRIx32 "u, 0x%08" PRIx32 "u, 0x%08" PRIx32
                    "u, 0x%08" PRIx32 "u}, 0x%08" PRIx32 "u},\n",
                    static_cast<int>(name.size()), name.data(), print.count, print.hash, print.probes[0],
                    print.probes[1], print.probes[2], print.probes[3], print.peak);
    }
    std::printf("};\n} // namespace marrow\n");
    return 0;
}
