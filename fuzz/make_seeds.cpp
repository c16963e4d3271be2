// Writes a seed corpus for the fuzz targets with the system's own writers: a project with one
// bitmap layer carrying every registered effect over three frames, the same effects as a preset,
// a palette file and raw and compressed layer images. Usage: make_seeds <empty folder>/
#include "fuzzscratch.h"

#include "core/document.h"
#include "core/documentlayer.h"
#include "core/imageeffect/effectregistry.h"
#include "core/imageeffect/imageeffect.h"
#include "core/layerimagefile.h"
#include "core/palettefile.h"
#include "std_core/graphics/intimage.h"
#include "std_core/graphics/rawimage.h"

#include <libheif/heif.h>
#include <tiffio.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// The root is joined without a separator, so it must end with '/': "seeds/" and "work-project"
// give "seeds/work-project/". A folder that already exists is accepted with its contents.
std::string fresh(const std::string& root, const char* name) {
    const std::string path = root + name + "/";
    std::filesystem::create_directories(path);
    return path;
}

// A small HEVC-coded HEIF picture; false when libheif has no encoder here.
bool writeHeif(const std::string& path) {
    // The encoder and image handles start as null, so the releases at the end cover every way out,
    // including a failed encoder lookup.
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    bool ok = false;
    heif_image* image = nullptr;
    if (heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code ==
            heif_error_Ok &&
        heif_image_create(16, 8, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image).code ==
            heif_error_Ok) {
        heif_image_add_plane(image, heif_channel_interleaved, 16, 8, 8);
        int stride = 0;
        std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
        // Rows lie stride bytes apart, which can be more than the 48 bytes of 16 RGB pixels, so
        // each row starts at y * stride. Values wrap at 256: x = 47, y = 7 gives 298, stored as
        // 42.
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16 * 3; ++x) plane[y * stride + x] = std::uint8_t(x * 5 + y * 9);
        ok = heif_context_encode_image(context, image, encoder, nullptr, nullptr).code ==
                 heif_error_Ok &&
             heif_context_write_to_file(context, path.c_str()).code == heif_error_Ok;
    }
    if (image) heif_image_release(image);
    if (encoder) heif_encoder_release(encoder);
    heif_context_free(context);
    return ok;
}

// A plain RGB TIFF carrying the DNG version tag, which sends it to the camera-raw decoder.
bool writeDngTaggedTiff(const std::string& path) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (!tiff) return false;
    // libtiff takes this tag as an array of exactly four bytes.
    const std::uint8_t version[4] = {1, 4, 0, 0};
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 4);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 2);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_DNGVERSION, version);
    bool ok = true;
    // Four pixels of three samples make the 12 bytes of one row.
    std::uint8_t row[12];
    for (int y = 0; y < 2; ++y) {
        for (int i = 0; i < 12; ++i) row[i] = std::uint8_t(i * 20 + y);
        // The write stands before "&& ok", so the second row is still written when the first one
        // failed.
        ok = TIFFWriteScanline(tiff, row, std::uint32_t(y), 0) == 1 && ok;
    }
    TIFFClose(tiff);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds <folder>/\n");
        return 2;
    }
    const std::string out = argv[1];
    IntImage image;
    image.create(6, 4, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    // The 96 bytes are 6 x 4 pixels of four channels; the values wrap at 256, so i = 7 gives 259,
    // stored as 3.
    for (int i = 0; i < 6 * 4 * 4; ++i) image.getData8()[i] = std::uint8_t(i * 37);

    Document document(image, QMString("Sprite"));
    DocumentLayer* layer = document.getCurrentLayer();
    // The layer gets duplicates, so the registry's prototypes are never handed to it.
    for (ImageEffect* prototype : effectPrototypes())
        layer->insertEffect(prototype->duplicate(), -1);
    layer->insertFrame(1);
    layer->insertFrame(2);
    document.equalizeFrameCounts();
    layer->setKey(KEY_IMAGE, true, 2, true);
    document.palette = {QMRGBColor(0, 0, 0, 255), QMRGBColor(255, 128, 0, 255),
                        QMRGBColor(12, 200, 90, 255)};

    const std::string seeds = out;
    // Each later call stands before "&& ok", so one failed seed does not stop the others but still
    // makes the exit code 1.
    bool ok = document.saveProject(fresh(out, "work-project"), seeds + "project.snf", false);
    ok = document.saveLayerEffectsPreset(fresh(out, "work-preset"), seeds + "preset.snfx") && ok;
    // The XML comes from the folder the save worked in, so this copy must run after the save and
    // before the work folders are removed. copy_file does not overwrite by default, which is why
    // the output folder must start empty.
    ok =
        std::filesystem::copy_file(out + "work-project/Document.xml", seeds + "Document.xml") && ok;
    ok = std::filesystem::copy_file(out + "work-preset/Document.xml", seeds + "Preset.xml") && ok;
    ok = savePaletteFile(seeds + "palette.snp",
                         QMArray<QMRGBColor>::fromStdVector(document.palette)) &&
         ok;
    ok = writeRawImage(seeds + "image.tsr", &image) && ok;
    ok = writeLayerImageFile(seeds + "image.tsrz", image) && ok;
    ok = writeDngTaggedTiff(seeds + "dng_tagged.tif") && ok;
    // This result stays out of ok: a system without the encoder still exits with 0.
    if (!writeHeif(seeds + "picture.heic")) std::fprintf(stderr, "no HEVC encoder: no HEIF seed\n");
    std::filesystem::remove_all(out + "work-project");
    std::filesystem::remove_all(out + "work-preset");
    return ok ? 0 : 1;
}
