// Imports a layer-effects preset whose Document.xml is the input onto a one-layer document, as
// the effects panel's import does.
#include "fuzzscratch.h"

#include "core/document.h"
#include "std_core/data/folderarchive.h"
#include "std_core/data/qmstring.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzscratch::silenceStdout();
    const std::string source = fuzzscratch::freshFolder("source");
    fuzzscratch::writeInput("source/Document.xml", data, size);
    const std::string archive = fuzzscratch::folder() + "input.snfx";
    if (!FolderArchive::pack(QMString(source.c_str()), QMString(archive.c_str()))) std::abort();
    Document document(1, 1);
    document.setCurrentLayer(&document.master);
    document.loadLayerEffectsPreset(fuzzscratch::freshFolder("work"), archive);
    return 0;
}
