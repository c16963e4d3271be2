// Effect presets: the built-in files as the build generated them (read back through the preset
// reader), their installation into the preset folder, the menu listing and the temporary folders
// that preset files are read and written through.
#include "interface/app/effectpresets.h"

#include "core/document.h"
#include "core/imageeffect/imageeffect.h"
#include "interface/app/folders.h"
#include "datahome.h"
#include "std_core/data/files.h"
#include "std_core/data/folderarchive.h"
#include "std_core/data/numbertext.h"
#include "std_core/data/qmstring.h"
#include "std_core/data/qmxmlnode.h"
#include "support/commalocale.h"
#include "support/documentbuilder.h"
#include "support/imagebuilder.h"
#include "support/tempfolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Holds the built-in effect presets as a table of expected values and compares the real files with
// it twice: once as unpacked XML text and once as effects loaded onto a layer. The remaining tests
// cover installing the files, listing them in the menu, saving and reading a preset, and the
// temporary folders. Tests that use the application's data folder create a DataHome first, because
// the preset and temporary folders are derived from the environment variable it sets. The same
// table also supplies the file names expected after an installation.
const std::vector<const char*> kLargeBricks = {
    "kkkkkkkkkkkkkkkk", "...........k....", "...........k....", "...........k....",
    "...........k....", "...........k....", "...........k....", "...........k....",
    "kkkkkkkkkkkkkkkk", "....k...........", "....k...........", "....k...........",
    "....k...........", "....k...........", "....k...........", "....k...........",
};
// One string per row and one character per pixel, in the form testimage::toAscii returns. Full
// lines come every 4 rows, and the joints shift by half a brick from course to course: columns 4
// and 12, then 0 and 8.
const std::vector<const char*> kSmallBricks = {
    "kkkkkkkkkkkkkkkk", "....k.......k...", "....k.......k...", "....k.......k...",
    "kkkkkkkkkkkkkkkk", "k.......k.......", "k.......k.......", "k.......k.......",
    "kkkkkkkkkkkkkkkk", "....k.......k...", "....k.......k...", "....k.......k...",
    "kkkkkkkkkkkkkkkk", "k.......k.......", "k.......k.......", "k.......k.......",
};

// One parameter element: its kind, its name and its numbers (one for float and boolean, four
// per colour, x and y for a point), or the brick map of an image.
struct Param {
    const char* element;
    const char* name;
    std::vector<double> numbers;
    // Null for everything but an image. When it is set, numbers stays empty and the checks take a
    // separate path. It only points at a brick map, which must outlive the table.
    const std::vector<const char*>* image = nullptr;
};

// The order of params counts: the XML check pairs them with the child elements by position, while
// the check of loaded effects looks them up by name.
struct Effect {
    int type;
    const char* name;
    int version;
    std::vector<Param> params;
};

// The effects are listed in the order they are applied to the layer, and both checks compare them
// by index.
struct Preset {
    const char* file;
    std::vector<Effect> effects;
};

// Both brick presets share every value except the pattern. The colour list holds two colours of
// four numbers each, red, green, blue and alpha on a scale of 0 to 255.
std::vector<Param> dither(const std::vector<const char*>* bricks) {
    return {{"colorlist", "color", {127.138809, 127.138809, 127.138809, 255, 255, 255, 255, 255}},
            {"float", "style", {6}},
            {"float", "blend", {5}},
            {"float", "amount", {1}},
            {"boolean", "isrelative", {0}},
            {"image", "customimage", {}, bricks}};
}

const std::vector<Preset>& builtIns() {
    // Built on the first call and kept until the program ends, so references into the table and
    // its text pointers stay valid in every test.
    static const std::vector<Preset> presets = {
        {"Black and White.snfx",
         {{22,
           "Remap Palette",
           1,
           {{"colorlist", "colors", {0, 0, 0, 255, 255, 255, 255, 255}},
            {"float", "match", {1}},
            {"float", "tolerance", {1}},
            {"boolean", "mask", {0}}}}}},
        {"Blue-Orange Palette.snfx",
         {{26,
           "Auto Palette",
           1,
           {{"float", "levels", {0}},
            {"colorlist",
             "colors",
             {15.852162,  41.602791,  63.920002, 255, 36.556801,  57.091789,  76.159996,  255,
              84,         78,         104,       255, 140.080002, 109.822716, 124.110870, 255,
              212.160004, 132.159637, 91.653122, 255, 255,        168.903732, 93.999992,  255,
              255,        212,        163,       255, 255,        238.928772, 220.319992, 255}},
            {"float", "smoothing", {0.228782}}}}}},
        {"Bricks Large.snfx", {{11, "Dither", 2, dither(&kLargeBricks)}}},
        {"Bricks Small.snfx", {{11, "Dither", 2, dither(&kSmallBricks)}}},
        {"Electric Glow.snfx",
         {{3,
           "Outline",
           1,
           {{"colorlist", "colors", {255, 255, 255, 255}},
            {"float", "style", {1}},
            {"boolean", "outlineonly", {0}}}},
          {19,
           "Glow",
           1,
           {{"colorlist", "color", {0, 177.466156, 255, 255}},
            {"float", "radius", {5}},
            {"float", "divisions", {0.241803}},
            {"float", "opacity", {0.697436}},
            {"float", "falloff", {1.411765}},
            {"float", "style", {0}}}}}},
        {"Flame.snfx",
         {{13,
           "Auto Shade",
           1,
           {{"float", "style", {0}},
            {"colorlist",
             "colors",
             {255, 162.829086, 26.519993, 255, 254.277618, 108.356941, 0, 255, 244.164307,
              49.942707, 0, 255, 89.598190, 154.930191, 233.328613, 255}},
            {"point2d", "angle", {0.086957, -0.652174}}}},
          {19,
           "Glow",
           1,
           {{"colorlist", "color", {255, 162, 26, 255}},
            {"float", "radius", {5}},
            {"float", "divisions", {0.25}},
            {"float", "opacity", {0.5}},
            {"float", "falloff", {1}},
            {"float", "style", {0}}}}}},
        {"Lake Mirror.snfx",
         {{5,
           "Mirror",
           2,
           {{"float", "axis", {7}}, {"float", "offset", {0}}, {"float", "opacity", {0.280952}}}}}},
        {"Photo Converter 8.snfx",
         {{26,
           "Auto Palette",
           1,
           {{"float", "levels", {8}},
            {"colorlist", "colors", {}},
            {"float", "smoothing", {0.369004}}}}}},
        {"Photo Converter 16.snfx",
         {{26,
           "Auto Palette",
           1,
           {{"float", "levels", {16}},
            {"colorlist", "colors", {}},
            {"float", "smoothing", {0.369004}}}}}},
        {"Sunset Gradient.snfx",
         {{16,
           "Gradient",
           2,
           {{"colorlist",
             "colors",
             {8.160003, 19.530132, 113.333328, 255, 110.757584, 18.391754, 7.974548, 255,
              236.111115, 129.222961, 0, 255}},
            {"point2d", "angle", {0.014704, 0.999892}},
            {"float", "steps", {0.262443}},
            {"float", "bias", {0.513043}},
            {"float", "blend", {1}},
            {"float", "blendmode", {0}}}}}},
    };
    return presets;
}

// A number as the files store it: "%f" text, six decimals after a '.', whatever the locale.
void expectFileNumber(const std::string& text, double expected, const std::string& where) {
    // Anchored at both ends, so a decimal comma, an exponent or a seventh decimal makes the text
    // fail even if its value would be close enough.
    static const QRegularExpression sixDecimals("^-?[0-9]+\\.[0-9]{6}$");
    EXPECT_TRUE(sixDecimals.match(QString::fromStdString(text)).hasMatch()) << where << " " << text;
    // Six decimals leave a rounding error of at most half a millionth, which is exactly the
    // tolerance.
    EXPECT_NEAR(parseDouble(text.c_str(), nullptr), expected, 5e-7) << where;
}

// The element's numbers in the order the table lists them.
std::vector<std::string> numberTexts(const QMXmlNode& element) {
    // The result stays empty for an element kind not handled here. A colour list gives four texts
    // per child, so the eight colours of the blue and orange palette give 32, and an empty list
    // gives none; the caller compares this count with the table.
    std::vector<std::string> texts;
    if (element.name == "float" || element.name == "boolean") {
        texts.push_back(element.getAttribute("value", ""));
    } else if (element.name == "point2d") {
        texts = {element.getAttribute("x", ""), element.getAttribute("y", "")};
    } else if (element.name == "colorlist") {
        for (const QMXmlNode& c : element.children)
            for (const char* component : {"R", "G", "B", "A"})
                texts.push_back(c.getAttribute(component, ""));
    }
    return texts;
}

void checkDocumentXml(const Preset& preset, const std::string& xmlPath) {
    // Names the preset in every failure below, since the same checks run for all ten files. A
    // failed ASSERT leaves only this function, and the caller goes on with the next check.
    SCOPED_TRACE(preset.file);
    QMXmlNode tree;
    ASSERT_TRUE(tree.readFile(xmlPath));
    const QMXmlNode* document = tree.findChild("document");
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->getAttribute("version", ""), "7");
    const QMXmlNode* list = document->findChild("layereffects");
    ASSERT_NE(list, nullptr);
    // The sizes must match before the loop, which uses the table's index to reach into the parsed
    // elements.
    ASSERT_EQ(list->children.size(), preset.effects.size());
    for (std::size_t e = 0; e < preset.effects.size(); ++e) {
        const Effect& want = preset.effects[e];
        const QMXmlNode& effect = list->children[e];
        EXPECT_EQ(effect.name, "effect");
        EXPECT_EQ(effect.getAttribute("enabled", ""), "1");
        EXPECT_EQ(effect.getAttribute("keyframe", ""), "0");
        EXPECT_EQ(effect.getAttribute("type", ""), std::to_string(want.type));
        EXPECT_EQ(effect.getAttribute("name", ""), want.name);
        EXPECT_EQ(effect.getAttribute("version", ""), std::to_string(want.version));
        ASSERT_EQ(effect.children.size(), want.params.size()) << want.name;
        for (std::size_t i = 0; i < want.params.size(); ++i) {
            const Param& p = want.params[i];
            const QMXmlNode& element = effect.children[i];
            const std::string where = std::string(want.name) + " " + p.name;
            EXPECT_EQ(element.name, p.element) << where;
            EXPECT_EQ(element.getAttribute("name", ""), p.name) << where;
            // An image element is checked here only for its format and its 16 x 16 size. Its
            // pixels are compared after loading, in expectParameter, and the number checks are
            // skipped because the table has no numbers for it.
            if (p.image) {
                EXPECT_EQ(element.getAttribute("format", ""), "rgba8") << where;
                EXPECT_EQ(element.getAttribute("width", ""), "16") << where;
                EXPECT_EQ(element.getAttribute("height", ""), "16") << where;
                continue;
            }
            const std::vector<std::string> texts = numberTexts(element);
            ASSERT_EQ(texts.size(), p.numbers.size()) << where;
            for (std::size_t n = 0; n < texts.size(); ++n) {
                // Booleans are stored as a bare 0 or 1, without the six decimals that the other
                // numbers must have.
                if (element.name == "boolean")
                    EXPECT_EQ(texts[n], p.numbers[n] != 0.0 ? "1" : "0") << where;
                else
                    expectFileNumber(texts[n], p.numbers[n], where);
            }
        }
    }
}

void expectParameter(const QMParameter& p, const Param& want, const std::string& where) {
    const std::vector<double>& v = want.numbers;
    const std::string kind = want.element;
    // A "float" element in the file can belong to a whole number, a choice or a real number in the
    // loaded effect, so the parameter's own type decides which getter is used. The table keeps all
    // three as double, and the first two are converted back to int.
    if (kind == "float") {
        switch (p.myType) {
        case QMParameter::TYPE_INT:
            EXPECT_EQ(p.getInt(), int(v[0])) << where;
            break;
        case QMParameter::TYPE_CHOICE:
            EXPECT_EQ(p.getChoiceIndex(), int(v[0])) << where;
            break;
        case QMParameter::TYPE_DOUBLE:
            EXPECT_NEAR(p.getDouble(), v[0], 1e-6) << where;
            break;
        default:
            // Reports any other type as a failure, because a parameter that fell through the
            // switch would otherwise pass unchecked.
            ADD_FAILURE() << where << " is of type " << p.myType;
        }
    } else if (kind == "boolean") {
        ASSERT_EQ(p.myType, QMParameter::TYPE_BOOL) << where;
        EXPECT_EQ(p.getBool(), v[0] != 0.0) << where;
    } else if (kind == "colorlist") {
        // As in the other branches, the type is asserted before the value is read, so a getter is
        // not called on a parameter of another kind.
        ASSERT_EQ(p.myType, QMParameter::TYPE_COLOR_LIST) << where;
        const std::vector<QMDoubleColor>& colors = p.getColorList().colors;
        ASSERT_EQ(colors.size() * 4, v.size()) << where;
        for (std::size_t i = 0; i < colors.size(); ++i) {
            // The file stores channels from 0 to 255 and a loaded colour holds them from 0 to 1,
            // so 127.138809 comes back as about 0.498584 and is scaled up again. The tolerance
            // applies to the larger scale.
            EXPECT_NEAR(colors[i].r * 255.0, v[4 * i], 1e-3) << where << " colour " << i;
            EXPECT_NEAR(colors[i].g * 255.0, v[4 * i + 1], 1e-3) << where << " colour " << i;
            EXPECT_NEAR(colors[i].b * 255.0, v[4 * i + 2], 1e-3) << where << " colour " << i;
            EXPECT_NEAR(colors[i].a * 255.0, v[4 * i + 3], 1e-3) << where << " colour " << i;
        }
    } else if (kind == "point2d") {
        ASSERT_EQ(p.myType, QMParameter::TYPE_POINT_2D) << where;
        EXPECT_NEAR(p.getPoint2D().x, v[0], 1e-6) << where;
        EXPECT_NEAR(p.getPoint2D().y, v[1], 1e-6) << where;
    } else if (kind == "image") {
        ASSERT_EQ(p.myType, QMParameter::TYPE_IMAGE) << where;
        const std::vector<const char*>& rows = *want.image;
        // Compares the whole picture as text rows, so a failure prints the pattern that was loaded
        // next to the expected one.
        EXPECT_EQ(testimage::toAscii(p.getImage()),
                  std::vector<std::string>(rows.begin(), rows.end()))
            << where;
    }
}

void checkLoadedEffects(const Preset& preset, const std::string& path) {
    SCOPED_TRACE(preset.file);
    std::unique_ptr<Document> document = testdoc::makeDocument(8, 8);
    DocumentLayer* layer =
        testdoc::addBitmapLayer(*document, testdoc::markedImage(8, 8, 1), "Sprite");
    // The effects go to the document's current layer, so it has to be selected before the file is
    // applied. The layer starts without effects, which lets the count below be exact.
    document->setCurrentLayer(layer);
    ASSERT_TRUE(applyLayerEffectsFile(*document, path));
    ASSERT_EQ(layer->effects.count, int(preset.effects.size()));
    for (std::size_t e = 0; e < preset.effects.size(); ++e) {
        const Effect& want = preset.effects[e];
        ImageEffect* effect = layer->effects[int(e)];
        EXPECT_EQ(effect->getType(), want.type);
        EXPECT_STREQ(effect->getName(), want.name);
        EXPECT_EQ(effect->getVersion(), want.version) << want.name;
        EXPECT_TRUE(effect->keyframes[0].enabled) << want.name;
        for (const Param& p : want.params) {
            const std::string where = std::string(want.name) + " " + p.name;
            // Looked up by name in the first keyframe. The pointer is checked before use because
            // an unknown name gives null.
            const QMParameter* parameter = effect->findParameter(p.name, 0);
            ASSERT_NE(parameter, nullptr) << where;
            expectParameter(*parameter, p, where);
        }
    }
}

std::vector<std::string> presetNames() {
    std::vector<std::string> names;
    for (const Preset& preset : builtIns()) names.push_back(preset.file);
    // Sorted by bytes to match the folder listing. The table's own order would not do: "Photo
    // Converter 16" sorts before "Photo Converter 8", because '1' comes before '8'.
    std::sort(names.begin(), names.end());
    return names;
}

unsigned modeOf(const std::string& path) {
    struct stat info {};
    // A file that cannot be read gives 0, which matches none of the modes the tests expect, so a
    // missing file shows up as a wrong mode.
    if (::stat(path.c_str(), &info) != 0) return 0;
    // Drops the file type bits and keeps the permission bits, so the result can be compared with a
    // plain octal mode such as 0644.
    return info.st_mode & 07777;
}

void checkBuiltIns() {
    // Comes first, because the preset folder on the next line is worked out from the data home it
    // sets.
    DataHome home;
    const std::string folder = layerEffectPresetsFolder().toStdString();
    // Version 0 forces the installation, and the empty callback must be accepted. The result is
    // the number of files copied.
    ASSERT_EQ(installDefaultPresets(folder, 0, {}), 10);
    ASSERT_EQ(listFilesInFolder(folder), presetNames());
    for (const Preset& preset : builtIns()) {
        const std::string path = folder + "/" + preset.file;
        // Each archive gets a folder of its own, so the listing below proves that Document.xml is
        // the only file inside it.
        const std::string unpacked = home.temp().file(std::string("xml-") + preset.file);
        ASSERT_TRUE(fs::create_directories(unpacked));
        ASSERT_TRUE(FolderArchive::unpack(QMString(path.c_str()), QMString(unpacked.c_str())));
        EXPECT_EQ(listFilesInFolder(unpacked), std::vector<std::string>{"Document.xml"});
        checkDocumentXml(preset, unpacked + "/Document.xml");
        checkLoadedEffects(preset, path);
    }
}

TEST(EffectPresetsBuiltIn, EveryPresetLoadsBackWithItsEffectsAndValues) {
    checkBuiltIns();
}

TEST(EffectPresetsBuiltIn, LoadBackIsTheSameUnderACommaDecimalLocale) {
    // Stays in scope for the whole check. In such a locale the C library's number functions expect
    // "0,25" and stop reading "0.25" at the point, so a loader that followed the locale would turn
    // 0.25 into 0.
    CommaLocale locale;
    if (!locale.active()) GTEST_SKIP() << "no comma-decimal locale installed";
    checkBuiltIns();
}

TEST(EffectPresetsBuiltIn, ResourceListsExactlyTheTenFiles) {
    // Registers the embedded files; it has to run before QDir can list them.
    initEffectPresetResources();
    QStringList names = QDir(kDefaultPresetsResource).entryList();
    std::vector<std::string> listed;
    for (const QString& name : names) listed.push_back(name.toStdString());
    // QDir sorts by its own rules, so the names are put into the byte order that presetNames uses.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, presetNames());
}

// Records every version the installer stores, which shows both the value and how often it was
// stored. The callback points back at this object, so the log must outlive it.
struct StoreLog {
    std::vector<int> stored;
    std::function<void(int)> callback() {
        return [this](int v) { stored.push_back(v); };
    }
};

TEST(EffectPresetsInstall, FirstStartCopiesTheTenWithMode0644AndStoresVersion1) {
    DataHome home;
    const std::string folder = layerEffectPresetsFolder().toStdString();
    // Asking for the path does not create the folder; creating it is part of the installation.
    EXPECT_FALSE(fs::exists(folder));
    StoreLog log;
    EXPECT_EQ(installDefaultPresets(folder, 0, log.callback()), 10);
    EXPECT_EQ(log.stored, std::vector<int>{1});
    ASSERT_EQ(listFilesInFolder(folder), presetNames());
    for (const std::string& name : presetNames()) {
        // Files copied out of Qt's resources normally come out read-only, so the owner's write
        // permission has to be set for the user to be able to change or replace a preset.
        EXPECT_EQ(modeOf(folder + "/" + name), 0644u) << name;
        EXPECT_GT(fs::file_size(folder + "/" + name), 0u) << name;
    }
}

TEST(EffectPresetsInstall, NeverOverwritesAndRunsOnlyWhenVersionLowOrFolderMissing) {
    DataHome home;
    const std::string folder = layerEffectPresetsFolder().toStdString();
    const std::string flame = folder + "/Flame.snfx";

    // The user's own Flame survives a version reset to 0.
    ASSERT_TRUE(fs::create_directories(folder));
    ASSERT_TRUE(writeBytesFile(flame, "mine"));
    // An unusual mode shows that the installer leaves the permissions of an existing file alone as
    // well as its content.
    fs::permissions(flame, fs::perms(0600));
    StoreLog log;
    // Nine, because the existing Flame is skipped and not counted.
    EXPECT_EQ(installDefaultPresets(folder, 0, log.callback()), 9);
    EXPECT_EQ(readBytesFile(flame), "mine");
    EXPECT_EQ(modeOf(flame), 0600u);
    EXPECT_EQ(log.stored, std::vector<int>{1});

    // Installed and present: deleted built-ins do not come back.
    ASSERT_TRUE(fs::remove(folder + "/Lake Mirror.snfx"));
    // Version 1 with the folder present means that the presets were already installed, so the
    // missing file counts as the user's choice. The callback is not called either, and the log
    // keeps its single entry.
    EXPECT_EQ(installDefaultPresets(folder, 1, log.callback()), 0);
    EXPECT_FALSE(fs::exists(folder + "/Lake Mirror.snfx"));
    EXPECT_EQ(log.stored.size(), 1u);

    // A missing folder is made again and filled whatever the version; a user's Flame put there
    // afterwards survives a version reset to 0.
    fs::remove_all(folder);
    EXPECT_EQ(installDefaultPresets(folder, 1, log.callback()), 10);
    EXPECT_EQ(log.stored, (std::vector<int>{1, 1}));
    ASSERT_TRUE(fs::remove(flame));
    ASSERT_TRUE(writeBytesFile(flame, "mine again"));
    // The installation does run here because the version is low, but all ten names are taken, so
    // it copies nothing.
    EXPECT_EQ(installDefaultPresets(folder, 0, log.callback()), 0);
    EXPECT_EQ(readBytesFile(flame), "mine again");
}

TEST(EffectPresetsInstall, FailedCopiesStillStoreTheVersion) {
    DataHome home;
    const std::string folder = layerEffectPresetsFolder().toStdString();
    // A folder where a preset should go cannot be replaced; the others are copied.
    ASSERT_TRUE(fs::create_directories(folder + "/Flame.snfx"));
    StoreLog log;
    // The one failed copy neither stops the others nor holds back the version. With version 1
    // stored and the folder present, the next start does not try that file again.
    EXPECT_EQ(installDefaultPresets(folder, 0, log.callback()), 9);
    EXPECT_TRUE(fs::is_directory(folder + "/Flame.snfx"));
    EXPECT_EQ(log.stored, std::vector<int>{1});

    // A file in the place of the preset folder: nothing can be copied, the version is stored.
    const std::string blocked = home.temp().file("blocked");
    ASSERT_TRUE(writeBytesFile(blocked, "x"));
    // The parent is a regular file, so the preset folder cannot be created under it. The call
    // still has to return normally, with 0 copies.
    EXPECT_EQ(installDefaultPresets(blocked + "/LayerFX", 0, log.callback()), 0);
    EXPECT_EQ(log.stored, (std::vector<int>{1, 1}));
}

TEST(EffectPresetsMenu, ListsExactSnfxFilesInByteOrderWithTheirShownNames) {
    TempFolder temp;
    const std::string folder = temp.path();
    // Only four of the eleven files must be left out: the upper-case extension, the .bak file,
    // README and the bare "snfx" without a dot. The folder made below has the right ending but is
    // no file, so it is left out as well.
    for (const char* name :
         {"flame.snfx", "Flame.snfx", "Zebra.snfx", "apple.snfx", "Upper.SNFX", "Flame.snfx.bak",
          "README", "Salt & Pepper.snfx", "a.b.snfx", "back\\slash.snfx", "snfx"})
        ASSERT_TRUE(writeBytesFile(temp.file(name), "x")) << name;
    ASSERT_TRUE(fs::create_directories(temp.file("Folder.snfx")));

    struct Row {
        const char* file;
        const char* text;
    };
    // Bytes decide the order, so capitals come before small letters and "a.b" before "apple". Only
    // the last extension is cut off. A single '&' marks a shortcut letter in a Qt menu and has to
    // be doubled to be shown. The text after a backslash is what appears in the menu, while the
    // path keeps the full file name.
    const Row expected[] = {
        {"Flame.snfx", "Flame"}, {"Salt & Pepper.snfx", "Salt && Pepper"},
        {"Zebra.snfx", "Zebra"}, {"a.b.snfx", "a.b"},
        {"apple.snfx", "apple"}, {"back\\slash.snfx", "slash"},
        {"flame.snfx", "flame"},
    };
    // A trailing '/' on the folder changes nothing.
    for (const std::string& given : {folder, folder + "/"}) {
        const std::vector<EffectPresetEntry> entries = effectPresetEntries(given);
        ASSERT_EQ(entries.size(), std::size(expected)) << given;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i].text.toStdString(), expected[i].text) << i;
            // The joined path has exactly one '/' between folder and file, whichever way the
            // folder was given.
            EXPECT_EQ(entries[i].path, folder + "/" + expected[i].file) << i;
        }
    }
    EXPECT_TRUE(effectPresetEntries(temp.file("missing")).empty());
    EXPECT_TRUE(effectPresetEntries("").empty());
}

TEST(EffectPresetsMenu, SavePathAndFolderAddress) {
    EXPECT_EQ(effectPresetSavePath("/home/a b/LayerFX"), "/home/a b/LayerFX/Effect.snfx");
    // A folder that already ends in '/' must not get a second one, so both spellings give the same
    // path.
    EXPECT_EQ(effectPresetSavePath("/home/a b/LayerFX/"), "/home/a b/LayerFX/Effect.snfx");
    const QUrl url = effectPresetsFolderUrl("/home/a b/Presets/LayerFX");
    EXPECT_TRUE(url.isLocalFile());
    // The address ends in '/' even though the given path does not. The space stays plain in the
    // local path and becomes %20 only in the encoded form.
    EXPECT_EQ(url.toLocalFile().toStdString(), "/home/a b/Presets/LayerFX/");
    EXPECT_EQ(url.toString(QUrl::FullyEncoded).toStdString(),
              "file:///home/a%20b/Presets/LayerFX/");
    EXPECT_TRUE(effectPresetsFolderUrl("").isEmpty());
}

// The layer handed back through the pointer belongs to the returned document, so it is valid only
// while the caller keeps that document.
std::unique_ptr<Document> documentWithLayer(DocumentLayer** layer) {
    std::unique_ptr<Document> document = testdoc::makeDocument(8, 8);
    *layer = testdoc::addBitmapLayer(*document, testdoc::markedImage(8, 8, 2), "Sprite");
    document->setCurrentLayer(*layer);
    return document;
}

TEST(EffectPresetsFiles, SavedPresetIsListedAndReadBackThroughRemovedTempFolders) {
    DataHome home;
    const std::string folder = layerEffectPresetsFolder().toStdString();
    installDefaultPresets(folder, 0, {});
    DocumentLayer* source = nullptr;
    std::unique_ptr<Document> from = documentWithLayer(&source);
    ASSERT_TRUE(applyLayerEffectsFile(*from, folder + "/Electric Glow.snfx"));

    ASSERT_TRUE(writeLayerEffectsFile(*from, effectPresetSavePath(folder)));
    const std::vector<EffectPresetEntry> entries = effectPresetEntries(folder);
    // Ten built-in files and the saved one. "Effect" comes fifth, after the four names that start
    // with B and before "Electric Glow", since 'f' sorts before 'l'; that is why index 4 is used.
    ASSERT_EQ(entries.size(), 11u);
    EXPECT_EQ(entries[4].text.toStdString(), "Effect");

    DocumentLayer* target = nullptr;
    std::unique_ptr<Document> to = documentWithLayer(&target);
    ASSERT_TRUE(applyLayerEffectsFile(*to, entries[4].path));
    // Electric Glow carries an outline and a glow, types 3 and 19. Both must survive being loaded,
    // saved and loaded again, in the same order.
    ASSERT_EQ(target->effects.count, 2);
    EXPECT_EQ(target->effects[0]->getType(), 3);
    EXPECT_EQ(target->effects[1]->getType(), 19);
    EXPECT_TRUE(listFilesInFolder(appTempFolder().toStdString()).empty());
    // The line above looks only at files. This one also rules out leftover empty folders, so each
    // read and write has to remove the temporary folder it worked in.
    EXPECT_TRUE(fs::is_empty(appTempFolder().toStdString()));
}

TEST(EffectPresetsFiles, UnreadableFileLeavesTheLayerAndTheTempRootAlone) {
    DataHome home;
    DocumentLayer* layer = nullptr;
    std::unique_ptr<Document> document = documentWithLayer(&layer);
    const std::string junk = home.temp().file("junk.snfx");
    ASSERT_TRUE(writeBytesFile(junk, "FILE\x05\x00\x00\x00garbage"));
    // One path has content that cannot be unpacked and the other does not exist. Both must return
    // false, add no effect and leave no working folder behind.
    for (const std::string& path : {junk, home.temp().file("missing.snfx")}) {
        EXPECT_FALSE(applyLayerEffectsFile(*document, path)) << path;
        EXPECT_EQ(layer->effects.count, 0);
        EXPECT_TRUE(fs::is_empty(appTempFolder().toStdString())) << path;
    }
}

TEST(AppFolders, TemporaryFoldersAreUniqueInsideThisProcessRoot) {
    DataHome home;
    const std::string data = appDataLocation().toStdString();
    EXPECT_EQ(data, home.temp().file("data") + "/org.strenna.Strenna");
    EXPECT_TRUE(fs::is_directory(data));
    EXPECT_EQ(layerEffectPresetsFolder().toStdString(), data + "/Presets/LayerFX");

    const std::string root = appTempFolder().toStdString();
    // The process id is part of the root's name, so two running copies of the program do not share
    // or delete each other's temporary files.
    const std::string prefix =
        data + "/Temp/" + std::to_string(QCoreApplication::applicationPid()) + "-";
    ASSERT_EQ(root.compare(0, prefix.size(), prefix), 0) << root;
    EXPECT_EQ(root.back(), '/');
    // A second call must return the same root, because folders made earlier and the clean-up at
    // exit depend on it.
    EXPECT_EQ(appTempFolder().toStdString(), root);

    const std::string a = makeUniqueTempFolder().toStdString();
    const std::string b = makeUniqueTempFolder().toStdString();
    EXPECT_NE(a, b);
    for (const std::string& made : {a, b}) {
        // The 5 is the length of "TEMP_". Ten more characters and a closing '/' follow, so each
        // name is 16 characters longer than the root.
        ASSERT_EQ(made.compare(0, root.size() + 5, root + "TEMP_"), 0) << made;
        EXPECT_EQ(made.size(), root.size() + 5 + 10 + 1) << made;
        EXPECT_TRUE(fs::is_directory(made) && fs::is_empty(made)) << made;
    }

    // A vanished root is made again; the clean-up at exit removes only the root.
    fs::remove_all(root);
    // The root may disappear while the program runs, so the path cannot simply be remembered; the
    // folder is checked and made again on demand.
    const std::string again = appTempFolder().toStdString();
    EXPECT_TRUE(fs::is_directory(again));
    // DataHome's destructor calls this once more at the end of the test, so it has to cope with a
    // root that is already gone.
    removeAppTempFolder();
    EXPECT_FALSE(fs::exists(again));
    // The parent folder stays because roots of other running processes may lie in it.
    EXPECT_TRUE(fs::is_directory(data + "/Temp"));
}

} // namespace
