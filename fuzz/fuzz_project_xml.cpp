// Opens a project whose Document.xml is the input, packed beside one valid layer image named
// image_0.tsrz so that bitmap layers and frames can reach real pixels.
#include "fuzzscratch.h"

#include "core/document.h"
#include "core/layerimagefile.h"
#include "std_core/data/folderarchive.h"
#include "std_core/data/qmstring.h"
#include "std_core/graphics/intimage.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzscratch::silenceStdout();
    const std::string source = fuzzscratch::freshFolder("source");
    fuzzscratch::writeInput("source/Document.xml", data, size);
    IntImage image;
    if (!image.create(3, 2, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8)) std::abort();
    if (!saveLayerImage(source, "image_0", image)) std::abort();
    const std::string archive = fuzzscratch::folder() + "input.snf";
    if (!FolderArchive::pack(QMString(source.c_str()), QMString(archive.c_str()))) std::abort();
    Document document(1, 1);
    document.loadProject(fuzzscratch::freshFolder("work"), archive);
    return 0;
}
