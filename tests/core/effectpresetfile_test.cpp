// Layer-effect presets: what a save stores, what a load appends, and its single undo step.
#include "core/document.h"
#include "core/imageeffect/effectregistry.h"
#include "core/imageeffect/imageeffectglow.h"
#include "core/imageeffect/imageeffectoutline.h"
#include "std_core/data/folderarchive.h"
#include "std_core/data/qmstring.h"
#include "std_core/data/qmxmlnode.h"
#include "support/documentbuilder.h"
#include "support/documentdump.h"
#include "support/tempfolder.h"
#include "support/testeffect.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

// A document with one marked bitmap layer (current) holding the given effects.
std::unique_ptr<Document> documentWith(std::initializer_list<ImageEffect*> effects) {
    std::unique_ptr<Document> document = testdoc::makeDocument(8, 8);
    DocumentLayer* layer =
        testdoc::addBitmapLayer(*document, testdoc::markedImage(8, 8, 3, 2, 2, 3, 3), "Sprite");
    for (ImageEffect* effect : effects) layer->insertEffect(effect, -1);
    document->setCurrentLayer(layer);
    return document;
}

// A fresh, empty unpack folder (with its trailing '/') per call, as the main window makes one.
std::string unpackFolder(const TempFolder& temp, const std::string& name) {
    const std::string folder = temp.file(name);
    std::filesystem::create_directories(folder);
    return folder + "/";
}

// A preset archive holding the given Document.xml text.
std::string writePreset(const TempFolder& temp, const std::string& name, const std::string& xml) {
    const std::string folder = unpackFolder(temp, name + "-src");
    EXPECT_TRUE(writeBytesFile(folder + "Document.xml", xml));
    const std::string path = temp.file(name + ".snfx");
    EXPECT_TRUE(FolderArchive::pack(QMString(folder.c_str()), QMString(path.c_str())));
    return path;
}

ImageEffect* outline() {
    ImageEffectOutline* effect = new ImageEffectOutline(true);
    effect->findParameter("style", 0)->setChoiceIndex(0);
    return effect;
}

ImageEffect* glow() {
    ImageEffectGlow* effect = new ImageEffectGlow(false);
    effect->findParameter("radius", 0)->setInt(9);
    effect->findParameter("opacity", 0)->setDouble(0.25);
    return effect;
}

const DumpOptions kSixDecimals{false, false};

TEST(EffectPreset, RoundTripAppendsAfterExistingEffectsAndUndoesInOneStep) {
    registerTestEffect();
    TempFolder temp;
    const std::string path = temp.file("look.snfx");
    std::unique_ptr<Document> source = documentWith({outline(), glow()});
    const std::string saveFolder = unpackFolder(temp, "save");
    ASSERT_TRUE(source->saveLayerEffectsPreset(saveFolder, path));

    // Two effect elements at frame 0, in the layer's order.
    QMXmlNode tree;
    ASSERT_TRUE(tree.readFile(saveFolder + "Document.xml"));
    const QMXmlNode* document = tree.findChild("document");
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->getAttribute("version", ""), "7");
    const QMXmlNode* list = document->findChild("layereffects");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->childCount(), 2);
    EXPECT_EQ(list->children[0].name, "effect");
    EXPECT_EQ(list->children[0].getAttribute("type", ""), std::to_string(EFFECT_OUTLINE));
    EXPECT_EQ(list->children[1].getAttribute("type", ""), std::to_string(EFFECT_GLOW));
    EXPECT_EQ(list->children[1].getAttribute("keyframe", ""), "0");

    std::unique_ptr<Document> target = documentWith({makeTestEffect({0})});
    const std::string before = dumpDocument(*target);
    const int undoSteps = target->undoStack.undoList.count;
    ASSERT_TRUE(target->loadLayerEffectsPreset(unpackFolder(temp, "load"), path));

    std::unique_ptr<Document> expected = documentWith({makeTestEffect({0}), outline(), glow()});
    EXPECT_EQ(dumpDocument(*target, kSixDecimals), dumpDocument(*expected, kSixDecimals));
    EXPECT_EQ(target->undoStack.undoList.count, undoSteps + 1);

    target->undo();
    EXPECT_EQ(dumpDocument(*target), before);
    ASSERT_EQ(target->getCurrentLayer()->effects.count, 1);
}

TEST(EffectPreset, StoresTheFrameZeroValuesOnly) {
    registerTestEffect();
    TempFolder temp;
    const std::string path = temp.file("keyed.snfx");
    std::unique_ptr<Document> source = documentWith({makeTestEffect({0, 8})});
    ASSERT_TRUE(source->saveLayerEffectsPreset(unpackFolder(temp, "save"), path));

    std::unique_ptr<Document> target = documentWith({});
    ASSERT_TRUE(target->loadLayerEffectsPreset(unpackFolder(temp, "load"), path));
    const DocumentLayer* layer = target->getCurrentLayer();
    ASSERT_EQ(layer->effects.count, 1);
    ASSERT_EQ(layer->effects[0]->keyframes.size(), 1u);
    EXPECT_EQ(layer->effects[0]->getParameter("amount", 0).getInt(), 10);
}

TEST(EffectPreset, FilesThatAppendNothingChangeNothing) {
    registerTestEffect();
    TempFolder temp;
    struct Case {
        const char* name;
        std::string path;
    };
    const Case cases[] = {
        {"unknown type only",
         writePreset(temp, "unknown",
                     "<document version=\"7\"><layereffects>"
                     "<effect enabled=\"1\" type=\"15\" name=\"Gone\" version=\"1\" keyframe=\"0\">"
                     "</effect></layereffects></document>")},
        {"no layereffects",
         writePreset(temp, "nolist", "<document version=\"7\"><effects></effects></document>")},
        {"no document", writePreset(temp, "nodoc", "<layereffects></layereffects>")},
        {"empty list",
         writePreset(temp, "empty", "<document version=\"7\"><layereffects/></document>")},
        {"not an archive",
         [&] {
             const std::string p = temp.file("garbage.snfx");
             writeBytesFile(p, "FILE\x7f\x7f\x7f\x7fgarbage");
             return p;
         }()},
        {"missing file", temp.file("missing.snfx")},
    };
    int index = 0;
    for (const Case& c : cases) {
        std::unique_ptr<Document> target = documentWith({makeTestEffect({0})});
        const std::string before = dumpDocument(*target);
        EXPECT_FALSE(target->loadLayerEffectsPreset(
            unpackFolder(temp, "load" + std::to_string(index++)), c.path))
            << c.name;
        EXPECT_EQ(dumpDocument(*target), before) << c.name;
        EXPECT_EQ(target->undoStack.undoList.count, 0) << c.name;
    }
}

TEST(EffectPreset, NewerVersionLoadsAndUnknownTypesAreSkipped) {
    registerTestEffect();
    TempFolder temp;
    const std::string path =
        writePreset(temp, "newer",
                    "<document version=\"8\"><layereffects>"
                    "<effect enabled=\"1\" type=\"15\" name=\"Gone\" version=\"1\" keyframe=\"0\">"
                    "</effect>"
                    "<note></note>"
                    "<effect enabled=\"1\" type=\"990\" name=\"Test effect\" version=\"1\" "
                    "keyframe=\"0\"><float name=\"amount\" value=\"42.000000\"></float></effect>"
                    "</layereffects></document>");
    std::unique_ptr<Document> target = documentWith({});
    ASSERT_TRUE(target->loadLayerEffectsPreset(unpackFolder(temp, "load"), path));
    const DocumentLayer* layer = target->getCurrentLayer();
    ASSERT_EQ(layer->effects.count, 1);
    EXPECT_EQ(layer->effects[0]->getType(), TestEffect::kType);
    EXPECT_EQ(layer->effects[0]->getParameter("amount", 0).getInt(), 42);
}

TEST(EffectPreset, WithoutCurrentLayerNothingIsReadOrWritten) {
    TempFolder temp;
    std::unique_ptr<Document> source = documentWith({outline()});
    const std::string path = temp.file("look.snfx");
    ASSERT_TRUE(source->saveLayerEffectsPreset(unpackFolder(temp, "save"), path));

    std::unique_ptr<Document> target = documentWith({});
    DocumentLayer outside(QMString("Outside"));
    target->currentLayer = &outside;
    const std::string saveFolder = unpackFolder(temp, "save2");
    EXPECT_FALSE(target->saveLayerEffectsPreset(saveFolder, temp.file("other.snfx")));
    EXPECT_FALSE(std::filesystem::exists(temp.file("other.snfx")));
    const std::string loadFolder = unpackFolder(temp, "load");
    EXPECT_FALSE(target->loadLayerEffectsPreset(loadFolder, path));
    EXPECT_TRUE(std::filesystem::is_empty(loadFolder));
    EXPECT_EQ(target->undoStack.undoList.count, 0);
}

TEST(EffectPreset, FailedSaveKeepsTheLastGoodArchive) {
    TempFolder temp;
    std::unique_ptr<Document> source = documentWith({outline()});
    const std::string path = temp.file("look.snfx");
    ASSERT_TRUE(source->saveLayerEffectsPreset(unpackFolder(temp, "save"), path));
    const std::string good = readBytesFile(path);
    // The folder does not exist, so Document.xml cannot be written.
    EXPECT_FALSE(source->saveLayerEffectsPreset(temp.file("absent/"), path));
    EXPECT_EQ(readBytesFile(path), good);
}

} // namespace
