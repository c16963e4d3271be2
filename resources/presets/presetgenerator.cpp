// Writes the editor's built-in layer-effect presets and the resource list that compiles them in.
// The presets are data here, written through core's own element writers and folder archive, so
// that they always match what the preset reader of this build expects.
#include "core/effectelements.h"
#include "std_core/data/folderarchive.h"
#include "std_core/data/qmstring.h"
#include "std_core/data/qmxmlnode.h"
#include "std_core/graphics/intimage.h"
#include "std_core/graphics/qmcolor.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

// The preset files' own document version: the one the preset writer of this build stores.
const char kDocumentVersion[] = "7";
// Joined with a preset's file name it gives the path at run time, for example
// ":/defaults/Presets/LayerFX/Flame.snfx".
const char kResourcePrefix[] = "/defaults/Presets/LayerFX";
const char kQrcName[] = "effectpresets.qrc";
// A tile of this size holds whole repeats of both patterns, two courses of large bricks or four of
// small ones, so copies of it join without a break at the edges.
constexpr int kBrickSide = 16;

enum class Kind { FLOAT, BOOLEAN, COLORS, POINT, IMAGE };
enum class Brick { NONE, LARGE, SMALL };

// Channels run from 0 to 255 as floats, so the table can hold fractional shades such as
// 162.829086.
struct Rgba {
    float r, g, b, a;
};

// One named value whose kind says which of the other members count: value for FLOAT and BOOLEAN,
// colors for COLORS, x and y for POINT, brick for IMAGE. writeParam ignores the rest. The helpers
// below fill the members by position, so their order here must match those braces.
struct Param {
    Kind kind;
    const char* name;
    double value = 0.0;
    std::vector<Rgba> colors = {};
    float x = 0.0f;
    float y = 0.0f;
    Brick brick = Brick::NONE;
};

struct Effect {
    int type;
    const char* name;
    int version;
    std::vector<Param> params;
};

// The file name is used twice, for the archive in the output folder and for its entry in the
// resource list, so a rename here changes both.
struct Preset {
    const char* file;
    std::vector<Effect> effects;
};

Param real(const char* name, double value) {
    return {Kind::FLOAT, name, value};
}
// A double carries the flag as 1.0 or 0.0, and writeParam turns it back with a test against 0.0.
Param flag(const char* name, bool value) {
    return {Kind::BOOLEAN, name, value ? 1.0 : 0.0};
}
Param colors(const char* name, std::vector<Rgba> list) {
    return {Kind::COLORS, name, 0.0, std::move(list)};
}
Param point(const char* name, float x, float y) {
    return {Kind::POINT, name, 0.0, {}, x, y};
}
Param bricks(const char* name, Brick brick) {
    return {Kind::IMAGE, name, 0.0, {}, 0.0f, 0.0f, brick};
}

std::vector<Param> ditherBricks(Brick brick) {
    return {colors("color", {{127.138809f, 127.138809f, 127.138809f, 255}, {255, 255, 255, 255}}),
            real("style", 6),
            real("blend", 5),
            real("amount", 1),
            flag("isrelative", false),
            bricks("customimage", brick)};
}

std::vector<Param> photoConverter(double levels) {
    return {real("levels", levels), colors("colors", {}), real("smoothing", 0.369004)};
}

// Built on the first call and then shared, so the loop that packs the presets and the resource
// list see the same entries in the same order.
const std::vector<Preset>& builtInPresets() {
    static const std::vector<Preset> presets = {
        {"Black and White.snfx",
         {{22,
           "Remap Palette",
           1,
           {colors("colors", {{0, 0, 0, 255}, {255, 255, 255, 255}}), real("match", 1),
            real("tolerance", 1), flag("mask", false)}}}},
        {"Blue-Orange Palette.snfx",
         {{26,
           "Auto Palette",
           1,
           {real("levels", 0),
            colors("colors", {{15.852162f, 41.602791f, 63.920002f, 255},
                              {36.556801f, 57.091789f, 76.159996f, 255},
                              {84, 78, 104, 255},
                              {140.080002f, 109.822716f, 124.110870f, 255},
                              {212.160004f, 132.159637f, 91.653122f, 255},
                              {255, 168.903732f, 93.999992f, 255},
                              {255, 212, 163, 255},
                              {255, 238.928772f, 220.319992f, 255}}),
            real("smoothing", 0.228782)}}}},
        {"Bricks Large.snfx", {{11, "Dither", 2, ditherBricks(Brick::LARGE)}}},
        {"Bricks Small.snfx", {{11, "Dither", 2, ditherBricks(Brick::SMALL)}}},
        {"Electric Glow.snfx",
         {{3,
           "Outline",
           1,
           {colors("colors", {{255, 255, 255, 255}}), real("style", 1),
            flag("outlineonly", false)}},
          {19,
           "Glow",
           1,
           {colors("color", {{0, 177.466156f, 255, 255}}), real("radius", 5),
            real("divisions", 0.241803), real("opacity", 0.697436), real("falloff", 1.411765),
            real("style", 0)}}}},
        {"Flame.snfx",
         {{13,
           "Auto Shade",
           1,
           {real("style", 0),
            colors("colors", {{255, 162.829086f, 26.519993f, 255},
                              {254.277618f, 108.356941f, 0, 255},
                              {244.164307f, 49.942707f, 0, 255},
                              {89.598190f, 154.930191f, 233.328613f, 255}}),
            point("angle", 0.086957f, -0.652174f)}},
          {19,
           "Glow",
           1,
           {colors("color", {{255, 162, 26, 255}}), real("radius", 5), real("divisions", 0.25),
            real("opacity", 0.5), real("falloff", 1), real("style", 0)}}}},
        {"Lake Mirror.snfx",
         {{5, "Mirror", 2, {real("axis", 7), real("offset", 0), real("opacity", 0.280952)}}}},
        {"Photo Converter 8.snfx", {{26, "Auto Palette", 1, photoConverter(8)}}},
        {"Photo Converter 16.snfx", {{26, "Auto Palette", 1, photoConverter(16)}}},
        {"Sunset Gradient.snfx",
         {{16,
           "Gradient",
           2,
           {colors("colors", {{8.160003f, 19.530132f, 113.333328f, 255},
                              {110.757584f, 18.391754f, 7.974548f, 255},
                              {236.111115f, 129.222961f, 0, 255}}),
            point("angle", 0.014704f, 0.999892f), real("steps", 0.262443), real("bias", 0.513043),
            real("blend", 1), real("blendmode", 0)}}}},
    };
    return presets;
}

// Mortar lines of one-pixel width: large bricks are 16 wide and 8 high, each course shifted by
// half a brick; small bricks are 8 wide and 4 high, shifted the same way.
bool isMortar(Brick brick, int row, int column) {
    // Anything but LARGE falls through to the small pattern, so callers pass LARGE or SMALL.
    if (brick == Brick::LARGE) {
        if (row % 8 == 0) return true;
        // Rows 1 to 7 have their upright joint at column 11, rows 9 to 15 at column 4.
        return column == (row < 8 ? 11 : 4);
    }
    if (row % 4 == 0) return true;
    // The course number picks the joints: row 2 is in course 0, with joints at columns 4 and 12,
    // while row 5 is in course 1, with joints at columns 0 and 8.
    const bool evenCourse = (row / 4) % 2 == 0;
    return evenCourse ? column % 8 == 4 : column % 8 == 0;
}

IntImage brickImage(Brick brick) {
    IntImage image(kBrickSide, kBrickSide, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    // Only mortar pixels are set below, so the buffer is zeroed first; zero in the alpha channel
    // leaves the brick faces fully transparent.
    std::memset(image.getData8(), 0, image.getByteCount());
    const std::uint8_t black[4] = {0, 0, 0, 255};
    for (int row = 0; row < kBrickSide; ++row)
        for (int column = 0; column < kBrickSide; ++column)
            if (isMortar(brick, row, column)) image.setPixel(column, row, black);
    return image;
}

bool writeParam(QMXmlNode* effect, const Param& p) {
    switch (p.kind) {
    case Kind::FLOAT:
        return writeFloatValue(effect, p.name, p.value) != nullptr;
    case Kind::BOOLEAN:
        return writeBooleanValue(effect, p.name, p.value != 0.0) != nullptr;
    case Kind::COLORS: {
        QMArray<QMRGBColor> list;
        for (const Rgba& c : p.colors) list.append(QMRGBColor(c.r, c.g, c.b, c.a));
        return writeColorList(effect, p.name, list) != nullptr;
    }
    case Kind::POINT:
        return writePoint2dValue(effect, p.name, p.x, p.y) != nullptr;
    case Kind::IMAGE:
        // The tile is drawn here, at writing time, since the table stores only which pattern to
        // use.
        return writeImageValue(effect, p.name, brickImage(p.brick)) != nullptr;
    }
    // Reached only if kind holds none of the enumerators; the preset then fails instead of
    // silently losing a parameter.
    return false;
}

// Builds the whole tree in memory and writes it last, so a parameter that fails means no file is
// written.
bool writeDocumentXml(const Preset& preset, const std::string& path) {
    QMXmlNode tree;
    QMXmlNode* document = tree.addChild("document", "");
    document->setAttribute("version", kDocumentVersion);
    QMXmlNode* list = document->addChild("layereffects", "");
    for (const Effect& e : preset.effects) {
        QMXmlNode* effect = list->addChild("effect", "");
        // The attribute order of the preset writer's own effect elements.
        effect->setAttribute("enabled", "1");
        effect->setAttribute("type", std::to_string(e.type));
        effect->setAttribute("name", e.name);
        effect->setAttribute("version", std::to_string(e.version));
        effect->setAttribute("keyframe", "0");
        for (const Param& p : e.params)
            if (!writeParam(effect, p)) return false;
    }
    return tree.writeFile(path);
}

bool writeQrc(const std::vector<Preset>& presets, const std::string& path) {
    QMXmlNode tree;
    QMXmlNode* rcc = tree.addChild("RCC", "");
    QMXmlNode* resource = rcc->addChild("qresource", "");
    resource->setAttribute("prefix", kResourcePrefix);
    for (const Preset& preset : presets) resource->addChild("file", preset.file);
    return tree.writeFile(path);
}

// Packs one preset from a staging folder that holds nothing but its Document.xml, since the
// archive takes the whole folder.
bool writePreset(const Preset& preset, const std::string& outFolder) {
    const std::filesystem::path staging = std::filesystem::path(outFolder) / "staging";
    std::error_code error;
    // Leftovers of an interrupted run must go first: they would end up in the archive, and
    // create_directories returns false for a folder that already exists. A removal that fails thus
    // shows up as an error in the next step.
    std::filesystem::remove_all(staging, error);
    if (!std::filesystem::create_directories(staging, error)) return false;
    const std::string folder = staging.string() + "/";
    const bool ok = writeDocumentXml(preset, folder + "Document.xml") &&
                    FolderArchive::pack(QMString(folder.c_str()),
                                        QMString((outFolder + "/" + preset.file).c_str()));
    // Removed after success and failure alike; its outcome does not change the result, which was
    // settled above.
    std::filesystem::remove_all(staging, error);
    return ok;
}

} // namespace

// Exit status 2 means wrong usage and 1 a failed write; the first failure ends the run.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const std::string out = argv[1];
    std::error_code error;
    // The result is ignored because an existing folder also gives false; if the folder cannot be
    // made, the first writePreset fails.
    std::filesystem::create_directories(out, error);
    for (const Preset& preset : builtInPresets()) {
        if (!writePreset(preset, out)) {
            std::fprintf(stderr, "could not write the preset \"%s\" into %s\n", preset.file,
                         out.c_str());
            return 1;
        }
    }
    // Written after the last preset, so the list names only files that were packed.
    if (!writeQrc(builtInPresets(), out + "/" + kQrcName)) {
        std::fprintf(stderr, "could not write %s/%s\n", out.c_str(), kQrcName);
        return 1;
    }
    return 0;
}
