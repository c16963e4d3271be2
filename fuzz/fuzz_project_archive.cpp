// Opens arbitrary bytes as a project file and as a layer-effects preset: both are folder
// archives whose Document.xml and layer images come from the same unpack.
#include "fuzzscratch.h"

#include "core/document.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzscratch::silenceStdout();
    const std::string archive = fuzzscratch::writeInput("input.snf", data, size);
    Document document(1, 1);
    document.loadProject(fuzzscratch::freshFolder("work"), archive);
    Document target(1, 1);
    target.setCurrentLayer(&target.master);
    target.loadLayerEffectsPreset(fuzzscratch::freshFolder("preset"), archive);
    return 0;
}
