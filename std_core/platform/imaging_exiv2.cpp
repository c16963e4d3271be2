// Metadata of saved images through exiv2, which rewrites the finished file: named properties and
// a JPEG's EXIF colour space. exiv2 throws, so everything it does is caught here.
#include "std_core/data/numbertext.h"
#include "std_core/platform/imaging_p.h"

#include <cmath>
#include <cstdint>
#include <exception>
#include <string>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace imaging_detail {

namespace {

// The exiv2 key of a property name; empty for names that are skipped or have no counterpart.
std::string exivKey(const std::string& name) {
    // These names give the empty key, like an unknown name, so writeImageMetadata passes over them
    // without an error.
    if (name == "System.Photo.MakerNote" || name == "System.Photo.MakerNoteOffset") return {};
    if (name == "System.Photo.Orientation") return "Exif.Image.Orientation";
    if (name == "System.Image.ColorSpace") return "Exif.Photo.ColorSpace";
    // rfind with start 0 is a prefix test. The rest of the key is not checked here: one that exiv2
    // rejects throws in setEntry and costs that single entry.
    if (name.rfind("Exif.", 0) == 0 || name.rfind("Xmp.", 0) == 0) return name;
    return {};
}

// Visitor with one overload for each alternative of the variant. type is the key's default type in
// exiv2 and only steers the double overload; the others hand over text or bytes.
struct ExifSetter {
    Exiv2::Exifdatum& datum;
    Exiv2::TypeId type;

    void operator()(std::int64_t v) const { datum.setValue(std::to_string(v)); }
    void operator()(double v) const {
        if (!std::isfinite(v)) return;
        // Rational tags keep the fraction, so 0.5 is stored as 1/2. An unsigned tag takes the
        // value only when it is not negative, since the cast to uint32_t would turn -1 into
        // 4294967295.
        if (type == Exiv2::unsignedRational || type == Exiv2::signedRational) {
            const Exiv2::Rational r = Exiv2::floatToRationalCast(float(v));
            if (type == Exiv2::signedRational)
                datum = r;
            else if (r.first >= 0 && r.second > 0)
                datum = Exiv2::URational(std::uint32_t(r.first), std::uint32_t(r.second));
        } else {
            // Other types get a whole number as text: 2.5 becomes "3", as llround rounds halves
            // away from zero.
            datum.setValue(std::to_string(std::llround(v)));
        }
    }
    void operator()(const std::string& v) const { datum.setValue(v); }
    void operator()(const std::vector<std::uint8_t>& v) const {
        const Exiv2::DataValue data(v.data(), long(v.size()));
        datum.setValue(&data);
    }
};

struct XmpSetter {
    Exiv2::Xmpdatum& datum;

    void operator()(std::int64_t v) const { datum = std::to_string(v); }
    void operator()(double v) const { datum = formatFixed6(v); }
    void operator()(const std::string& v) const { datum = v; }
    void operator()(const std::vector<std::uint8_t>&) const {}
};

// Each entry has its own try block, so one that exiv2 refuses does not stop those after it. The []
// operators find the key or add it, so an existing value is replaced.
void setEntry(Exiv2::Image& image, const std::string& key, const ImageMetadataEntry& entry) {
    try {
        if (key.rfind("Xmp.", 0) == 0) {
            Exiv2::Xmpdatum& datum = image.xmpData()[key];
            std::visit(XmpSetter{datum}, entry.value);
        } else {
            const Exiv2::ExifKey exifKey(key);
            Exiv2::Exifdatum& datum = image.exifData()[key];
            std::visit(ExifSetter{datum, exifKey.defaultTypeId()}, entry.value);
        }
    } catch (const Exiv2::AnyError&) {
    } catch (const std::exception&) {
    }
}

} // namespace

void writeImageMetadata(const std::string& path, ImageContainer container,
                        const ImageEncodeOptions& options) {
    const bool colourSpace = container == IMAGE_CONTAINER_JPEG && jpegUsesExifColorSpace(options);
    bool any = colourSpace;
    for (const ImageMetadataEntry& e : options.metadata) any = any || !exivKey(e.name).empty();
    if (!any) return;
    try {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path);
        if (image.get() == nullptr) return;
        // Needed before any change: writeMetadata stores the whole sets held in memory, so
        // metadata already in the file would otherwise be lost.
        image->readMetadata();
        for (const ImageMetadataEntry& e : options.metadata) {
            const std::string key = exivKey(e.name);
            if (!key.empty()) setEntry(*image, key, e);
        }
        // Set after the entries, so it wins over a "System.Image.ColorSpace" entry. Option 3 is
        // stored as 1 and option 4 as 2.
        if (colourSpace)
            image->exifData()["Exif.Photo.ColorSpace"] =
                std::uint16_t(options.exifColorSpace == 3 ? 1 : 2);
        image->writeMetadata();
    } catch (const Exiv2::AnyError&) {
    } catch (const std::exception&) {
    }
}

} // namespace imaging_detail
