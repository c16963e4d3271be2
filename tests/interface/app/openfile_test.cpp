// Opening and importing files through the main window's functions: drops, projects, SVG
// drawings, images, GIFs and sprite sheets, hostile files that must change nothing, and the
// save side (failed saves, templates, incomplete loads, the long palette).
#include "interface/app/openfile.h"

#include "core/documentlayer.h"
#include "core/frameimagedatavector.h"
#include "interface/app/filecommands.h"
#include "interface/app/qtsizedialog.h"
#include "std_core/data/files.h"
#include "std_core/graphics/gifwriter.h"
#include "std_core/graphics/imagefile.h"
#include "std_core/graphics/intimage.h"
#include "support/dialoganswerer.h"
#include "support/documentbuilder.h"
#include "support/documentdump.h"
#include "support/projectpatch.h"
#include "support/richdocument.h"
#include "tests/interface/app/filetesthost.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Used where a document is compared across a save and a load. Checks that a document in memory was
// left alone use the default options of dumpDocument instead.
const DumpOptions kFileDump{false, false};

// The list holds raw pointers, so release() ends the unique_ptr's hold on the document. The index
// is set after the append, when count - 1 is the place of the new document.
void adopt(FileTestHost& t, std::unique_ptr<Document> document) {
    t.documents.documents.append(document.release());
    t.documents.currentIndex = t.documents.documents.count - 1;
}

// The assertion in here needs a function returning void. Callers choose the extension through the
// path, and one of them asks for a .jpg.
void writePng(const std::string& path, int width, int height, std::uint32_t seed = 1) {
    const IntImage image = testdoc::markedImage(width, height, seed, 0, 0, width, height);
    ASSERT_TRUE(saveImageFile(path, &image, 100.0f, nullptr));
}

// The calls have to come in this order: header, frames, trailer. The delay is in hundredths of a
// second, as GIF stores it, so 25 means four frames per second.
void writeGif(const std::string& path, int frames, int width, int height, std::uint32_t delay) {
    GifWriter writer;
    ASSERT_TRUE(gifWriteHeader(writer, path, width, height, delay));
    for (int f = 0; f < frames; ++f) {
        // The seed is different for each frame, so that the frames can be told apart.
        const IntImage image = testdoc::markedImage(width, height, 10 + f, f % width, 0, 1, 1);
        ASSERT_TRUE(writer.writeFrame(image.getData8(), width, height, delay));
    }
    ASSERT_TRUE(gifWriteTrailer(writer));
}

// A project file of the rich document, and the text form it was saved from.
std::string writeProject(FileTestHost& t, const std::string& path) {
    // Saves through a host of its own, so the caller's documents, names and preferences stay as
    // they were.
    FileTestHost writer;
    adopt(writer, docfixture::makeRich().doc);
    // The chooser's palette is dropped and the host's pointer to it cleared, so the project is
    // written without a palette from the chooser.
    writer.chooser.palette.release();
    writer.host.chooserPalette = nullptr;
    // An EXPECT and not an ASSERT, because gtest's ASSERT macros return without a value and this
    // function returns a string.
    EXPECT_TRUE(saveProjectToPath(writer.host, path.c_str(), false));
    (void)t;
    return dumpDocument(*writer.current(), kFileDump);
}

// The size dialog accepted as it opened.
void acceptSizeDialog(ScriptedDialogAnswerer& answerer) {
    answerer.replyIndex(1);
}

TEST(OpenDroppedFile, ImagesAskToImportProjectsAskToSaveOthersAreIgnored) {
    FileTestHost t;
    // The upper-case extension is deliberate: the drop has to recognise an image whatever the case
    // of its ending.
    writePng(t.temp.file("shot.PNG"), 4, 4);
    struct Case {
        int importAnswer; // the import question's answer
        int layersAdded;  // to the open document
        bool newDocument;
    };
    // The answer is an index into the labels Cancel, New Document, Import. So 2 adds a layer to
    // the open document, 1 replaces the document, and 0 and -1 both leave it as it was.
    const Case cases[] = {{2, 1, false}, {1, 0, true}, {0, 0, false}, {-1, 0, false}};
    for (const Case& c : cases) {
        FileTestHost h;
        adopt(h, testdoc::makeDocument(8, 8));
        Document* before = h.current();
        const int layers = before->collectLayers(false).count;
        int asked = 0;
        // Counts the call and then answers 1, which lets the operation go on. An answer of 0 stops
        // it, as the second block shows.
        h.ask = [&] { return ++asked, 1; };
        ScriptedDialogAnswerer answerer;
        answerer.replyIndex(c.importAnswer);
        openDroppedFile(h.host, t.temp.file("shot.PNG").c_str());
        ASSERT_GE(answerer.requests().size(), 1u);
        EXPECT_EQ(answerer.requests()[0].labels, QStringList({"Cancel", "New Document", "Import"}));
        // The question about saving comes up just where the open document would be lost. An import
        // keeps the document and so must not ask.
        EXPECT_EQ(asked, c.newDocument ? 1 : 0) << c.importAnswer;
        if (c.newDocument) {
            // The count stays at 1 because the new document takes the place of the old one, and a
            // width of 4 instead of 8 shows that it is the image's.
            EXPECT_EQ(h.documents.documents.count, 1);
            EXPECT_EQ(h.current()->canvasWidth, 4);
        } else {
            ASSERT_EQ(h.current(), before) << c.importAnswer;
            EXPECT_EQ(before->collectLayers(false).count, layers + c.layersAdded);
        }
    }

    {
        FileTestHost h;
        adopt(h, testdoc::makeDocument(8, 8));
        int asked = 0;
        h.ask = [&] { return ++asked, 0; };
        ScriptedDialogAnswerer answerer;
        ASSERT_TRUE(writeBytesFile(t.temp.file("notes.txt"), "text"));
        openDroppedFile(h.host, t.temp.file("notes.txt").c_str());
        // A file of an unknown kind is dropped without a question, so the user is not asked to
        // save for something that then does not happen.
        EXPECT_EQ(asked, 0);
        // This file is not on disk. The save question comes before the file is read, and its
        // answer of 0 ends the matter, so no message about a missing file appears either.
        openDroppedFile(h.host, t.temp.file("other.snf").c_str());
        EXPECT_EQ(asked, 1);
        EXPECT_TRUE(answerer.requests().empty());
    }
    {
        FileTestHost h;
        ScriptedDialogAnswerer answerer;
        // With no document open there is nothing to import into, so the image is opened at once,
        // without the question.
        openDroppedFile(h.host, t.temp.file("shot.PNG").c_str());
        EXPECT_TRUE(answerer.requests().empty());
        ASSERT_NE(h.current(), nullptr);
        EXPECT_STREQ(h.projectName.c_str(), "shot.PNG");
        EXPECT_STREQ(h.exportName.c_str(), "shot.PNG");
    }
}

TEST(OpenFile, SvgSizesAndShapes) {
    struct Case {
        int w, h, docW, docH;
    };
    // A drawing of 1000 x 500 comes down to 256 x 128 and one of 10 x 5 goes up to the same size:
    // the longer side becomes 256 and the ratio is kept. 100 x 50 and 50 x 200 stay as they are.
    const Case cases[] = {
        {100, 50, 100, 50}, {1000, 500, 256, 128}, {10, 5, 256, 128}, {50, 200, 50, 200}};
    for (const Case& c : cases) {
        const PixelSize size = svgProposedSize(c.w, c.h);
        EXPECT_EQ(size.width, c.docW) << c.w << "x" << c.h;
        EXPECT_EQ(size.height, c.docH) << c.w << "x" << c.h;
    }

    FileTestHost t;
    const std::string path = t.temp.file("three.svg");
    ASSERT_TRUE(
        writeBytesFile(path, "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='50'>"
                             "<rect x='0' y='0' width='10' height='10' fill='#ff0000'/>"
                             "<rect x='20' y='0' width='10' height='10' fill='#00ff00'/>"
                             "<rect x='40' y='20' width='20' height='20' fill='#0000ff'/></svg>"));
    ScriptedDialogAnswerer answerer;
    // Queued before openFile, which shows the size dialog while it runs and needs the answer by
    // then.
    acceptSizeDialog(answerer);
    openFile(t.host, path.c_str(), false);
    ASSERT_EQ(answerer.requests().size(), 1u);
    Document* document = t.current();
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->canvasWidth, 100);
    EXPECT_EQ(document->canvasHeight, 50);
    EXPECT_STREQ(t.projectName.c_str(), "three.svg");
    // The shapes do not land directly in the document: one group named after the file holds them,
    // so they can be moved or removed together.
    ASSERT_EQ(document->master.children.count, 1);
    DocumentLayer* group = document->master.children[0];
    EXPECT_STREQ(group->name.c_str(), "three.svg");
    ASSERT_EQ(group->children.count, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_STREQ(group->children[i]->name.c_str(), ("Shape " + std::to_string(i)).c_str());
    // Shape 0 is the SVG's last: the blue square from (40, 20) to (60, 40), scale 1.
    const Point3f lo = group->children[0]->getKeyImageContentMin();
    const Point3f hi = group->children[0]->getKeyImageContentMax();
    EXPECT_FLOAT_EQ(lo.x, 40.0f);
    EXPECT_FLOAT_EQ(hi.y, 40.0f);
    auto* data = dynamic_cast<FrameImageDataVector*>(group->children[0]->getKeyImageData(0));
    ASSERT_NE(data, nullptr);
    // The drawing names no stroke, and the shape still gets a defined stroke colour, opaque white.
    EXPECT_EQ(data->shape.strokecolor, QMDoubleColor(1.0, 1.0, 1.0, 1.0));
    // Centres (50, 30), (25, 5), (5, 5): the mean is (80 / 3, 40 / 3).
    EXPECT_TRUE(group->customPivot);
    // The pivot is the mean of the shapes' centres and not the centre of their common box, which
    // runs from (0, 0) to (60, 40) and would give (30, 20).
    EXPECT_NEAR(group->pivot.x, 80.0f / 3.0f, 1e-4);
    EXPECT_NEAR(group->pivot.y, 40.0f / 3.0f, 1e-4);
    EXPECT_EQ(t.tempEntries(), 0);
}

TEST(OpenFile, ImagesBecomeEightBitLayersWithinTheSizeLimit) {
    FileTestHost t;
    writePng(t.temp.file("wide.png"), 3000, 1000);
    IntImage deep(6, 4, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_16);
    // Half intensity in a 16-bit channel has no exact 8-bit value, which makes the rounding
    // visible at the end of this test.
    deep.fill(QMDoubleColor(1.0, 0.5, 0.0, 1.0));
    ImageFileInfo sixteen;
    sixteen.bits = 16;
    ASSERT_TRUE(saveImageFile(t.temp.file("deep.tif"), &deep, 100.0f, &sixteen));
    writePng(t.temp.file("photo.jpg"), 9, 7);

    struct Case {
        const char* name;
        int width, height;
    };
    // The width of 3000 is cut to 2048, and the height follows as 1000 × 2048 / 3000 = 682.67,
    // rounded down to 682. The two small images keep their size.
    const Case cases[] = {{"wide.png", 2048, 682}, {"deep.tif", 6, 4}, {"photo.jpg", 9, 7}};
    for (const Case& c : cases) {
        openFile(t.host, t.temp.file(c.name).c_str(), false);
        Document* document = t.current();
        ASSERT_NE(document, nullptr) << c.name;
        // The same host opens three files in turn, and the count stays at 1 because each takes the
        // place of the one before.
        EXPECT_EQ(t.documents.documents.count, 1);
        EXPECT_EQ(document->canvasWidth, c.width) << c.name;
        EXPECT_EQ(document->canvasHeight, c.height) << c.name;
        EXPECT_EQ(document->pixelWidth, c.width) << c.name;
        auto* data =
            dynamic_cast<FrameImageDataBitmap*>(document->master.children[0]->getKeyImageData(0));
        ASSERT_NE(data, nullptr);
        // Comes before fullImage is used. The tests in this file that read a bitmap's pixels keep
        // to this order.
        data->expand();
        EXPECT_EQ(data->fullImage->getBitDepth(), IntImage::INT_IMG_8) << c.name;
        EXPECT_EQ(data->fullImage->getPixelFormat(), IntImage::INT_IMG_RGBA) << c.name;
    }
    std::uint8_t px[4];
    auto* data =
        dynamic_cast<FrameImageDataBitmap*>(t.current()->master.children[0]->getKeyImageData(0));
    (void)data;
    // The loop ended with photo.jpg, so the 16-bit image is opened again to look at its pixels.
    openFile(t.host, t.temp.file("deep.tif").c_str(), false);
    auto* deepData =
        dynamic_cast<FrameImageDataBitmap*>(t.current()->master.children[0]->getKeyImageData(0));
    deepData->expand();
    deepData->fullImage->getPixel8(0, 0, px);
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(px[1], 127); // floor(32767 × 255 / 65535)
    EXPECT_EQ(px[3], 255);
}

TEST(OpenFile, GifSpeedAndImportsAsOneUndoStep) {
    FileTestHost t;
    // The three delays cover the three uses below: a plain speed, a delay of 0 that gives no
    // speed, and a GIF imported into a document that has its own.
    writeGif(t.temp.file("ten.gif"), 10, 4, 3, 25);
    writeGif(t.temp.file("still.gif"), 3, 4, 3, 0);
    writeGif(t.temp.file("five.gif"), 5, 4, 3, 10);

    openFile(t.host, t.temp.file("ten.gif").c_str(), false);
    ASSERT_NE(t.current(), nullptr);
    EXPECT_EQ(t.current()->animation.frameCount, 10);
    // 100 / 25 = 4 frames per second.
    EXPECT_FLOAT_EQ(t.current()->animation.framesPerSecond, 4.0f);
    openFile(t.host, t.temp.file("still.gif").c_str(), false);
    EXPECT_EQ(t.current()->animation.frameCount, 3);
    // A delay of 0 can't be turned into a speed by division, so the document keeps the speed that
    // a new one starts with.
    EXPECT_FLOAT_EQ(t.current()->animation.framesPerSecond,
                    Document(1, 1).animation.framesPerSecond);

    struct Case {
        int framesBefore, framesAfter;
    };
    // The document grows to the longer of the two animations: 3 frames and a GIF of 5 give 5,
    // while 8 frames stay 8.
    for (const Case c : {Case{3, 5}, Case{8, 8}}) {
        FileTestHost h;
        adopt(h, testdoc::makeDocument(8, 8, c.framesBefore));
        testdoc::addBitmapLayer(*h.current(), testdoc::markedImage(8, 8, 3), "base");
        Document* document = h.current();
        // Clears the changes made by the setup, so that the unsaved state found after the import
        // can come from the import alone.
        document->markSaved();
        const std::string before = dumpDocument(*document);
        const float fps = document->animation.framesPerSecond;
        openFile(h.host, t.temp.file("five.gif").c_str(), true);
        ASSERT_EQ(h.current(), document);
        EXPECT_EQ(document->animation.frameCount, c.framesAfter);
        // The GIF's delay of 10 would mean 10 frames per second, but an import must not change the
        // speed of what is already there.
        EXPECT_FLOAT_EQ(document->animation.framesPerSecond, fps);
        DocumentLayer* added = document->master.children[0];
        EXPECT_STREQ(added->name.c_str(), "five.gif");
        // In the 8-frame document the new layer has 8 frames although the GIF has 5: a layer's
        // frames match the length of the animation.
        EXPECT_EQ(added->frames.count, c.framesAfter);
        EXPECT_TRUE(document->hasUnsavedChanges());
        // One undo has to bring back the whole dump, so the added layer and the longer animation
        // may not be separate steps.
        document->undo();
        EXPECT_EQ(dumpDocument(*document), before) << c.framesBefore;
    }
}

TEST(OpenFile, SpriteSheetsAreSlicedRowByRow) {
    struct Case {
        SpriteSheetSlicing slicing;
        SpriteSheetResult result;
        int frameW, frameH;
        std::vector<int> xs; // of the first row
    };
    // A sheet of 64 x 32 cut 4 by 2 gives cells of 16 x 16. A third value of 2 takes 2 off both
    // sides: the width is 16 - 2 × 2 = 12 and the first frame starts at x = 2, the next at 16 + 2
    // = 18. With 100 columns, 64 / 100 leaves no whole pixel. The value 2147483647 would overflow
    // an int when doubled, so it has to come out as empty and not wrap round to a usable size.
    const Case cases[] = {
        {{4, 2, 0, 0, 0, 0, 64, 32}, SPRITE_SHEET_CELLS, 16, 16, {0, 16, 32, 48}},
        {{4, 2, 2, 0, 0, 0, 64, 32}, SPRITE_SHEET_CELLS, 12, 16, {2, 18, 34, 50}},
        {{10000, 10000, 0, 0, 0, 0, 64, 32}, SPRITE_SHEET_TOO_MANY, 0, 0, {}},
        {{1, 1, 2147483647, 0, 0, 0, 64, 32}, SPRITE_SHEET_EMPTY, 0, 0, {}},
        {{1, 1, 0, 2147483647, 0, 0, 64, 32}, SPRITE_SHEET_EMPTY, 0, 0, {}},
        {{1, 1, 0, 0, 10, 0, 10, 32}, SPRITE_SHEET_EMPTY, 0, 0, {}},
        {{100, 1, 0, 0, 0, 0, 64, 32}, SPRITE_SHEET_EMPTY, 0, 0, {}},
    };
    for (const Case& c : cases) {
        const SpriteSheetCells cells = spriteSheetCells(c.slicing);
        EXPECT_EQ(cells.result, c.result);
        EXPECT_EQ(cells.frameWidth, c.frameW);
        EXPECT_EQ(cells.frameHeight, c.frameH);
        if (c.result != SPRITE_SHEET_CELLS) continue;
        // The origins go row by row, so cell k + 4 lies straight below cell k, with the same x and
        // a y of 16.
        ASSERT_EQ(cells.origins.size(), 8u);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(cells.origins[k].x, c.xs[k]);
            EXPECT_EQ(cells.origins[k + 4].x, c.xs[k]);
            EXPECT_EQ(cells.origins[k + 4].y, 16);
        }
    }

    FileTestHost t;
    // Each 16 x 16 cell holds one marked pixel at its own top-left corner.
    IntImage sheet(64, 32, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    sheet.fill(QMDoubleColor(0.0, 0.0, 0.0, 0.0));
    for (int k = 0; k < 8; ++k) {
        // The red value names the cell: 5 for the first, 15 for the second, up to 75 for the
        // eighth. A frame in the wrong place can be told by this one pixel.
        const std::uint8_t rgba[4] = {std::uint8_t(10 * k + 5), 0, 0, 255};
        sheet.setPixel((k % 4) * 16, (k / 4) * 16, rgba);
    }
    ASSERT_TRUE(saveImageFile(t.temp.file("sheet.png"), &sheet, 100.0f, nullptr));
    ScriptedDialogAnswerer answerer;
    // The replies are queued in the order of the dialogs: first the choice of the file, then the
    // slicing dialog.
    answerer.replyPath(t.temp.file("sheet.png"));
    answerer.replyBy([](const DialogRequest& request) {
        const QList<QLineEdit*> edits = request.content->findChildren<QLineEdit*>();
        EXPECT_GE(edits.size(), 2);
        for (int i = 0; i < 2 && i < edits.size(); ++i) {
            // Selecting the old content makes the typed digit replace it instead of being added to
            // it, and Return commits the field.
            edits[i]->selectAll();
            QTest::keyClicks(edits[i], i == 0 ? "4" : "2");
            QTest::keyClick(edits[i], Qt::Key_Return);
        }
        return DialogReply{1, {}};
    });
    importSpriteSheet(t.host);
    Document* document = t.current();
    ASSERT_NE(document, nullptr);
    // No document was open, so the import makes one as large as a single cell, with one frame for
    // each of the 8 cells.
    EXPECT_EQ(document->canvasWidth, 16);
    EXPECT_EQ(document->animation.frameCount, 8);
    DocumentLayer* layer = document->master.children[0];
    ASSERT_EQ(layer->frames.count, 8);
    for (int k = 0; k < 8; ++k) {
        auto* data = dynamic_cast<FrameImageDataBitmap*>(layer->frames[k].image.get());
        ASSERT_NE(data, nullptr) << k;
        data->expand();
        std::uint8_t px[4];
        data->fullImage->getPixel8(0, 0, px);
        // Frame k must show cell k. Cutting column by column would put 45 instead of 15 into the
        // second frame.
        EXPECT_EQ(px[0], 10 * k + 5) << k;
    }
}

TEST(OpenFile, HostileFilesChangeNothing) {
    // This host just supplies the folder for the damaged files. The checks run on separate hosts,
    // so files lying here can't be taken for leftovers.
    FileTestHost files;
    const std::string project = files.temp.file("good.snf");
    writeProject(files, project);
    const std::string good = readBytesFile(project);
    ASSERT_FALSE(good.empty());
    ASSERT_TRUE(writeBytesFile(files.temp.file("half.snf"), good.substr(0, good.size() / 2)));
    ASSERT_TRUE(writeBytesFile(files.temp.file("wide.snf"), good));
    patchProject(files.temp.file("wide.snf"), [](std::string& xml) {
        // The text searched for is 9 characters long, the length passed to replace() below. The
        // fixture's width has to stay 8, or the assertion stops the patch.
        const std::size_t at = xml.find("width=\"8\"");
        ASSERT_NE(at, std::string::npos);
        xml.replace(at, 9, "width=\"1000000\"");
    });
    writePng(files.temp.file("cut.png"), 32, 32);
    const std::string png = readBytesFile(files.temp.file("cut.png"));
    // The first half of the file keeps its header, so the size reads normally and the failure
    // comes with the pixel data.
    ASSERT_TRUE(writeBytesFile(files.temp.file("cut.png"), png.substr(0, png.size() / 2)));
    std::string huge = png;
    // The IHDR width and height, big-endian, right after the signature and chunk header.
    for (int i = 0; i < 8; ++i) huge[16 + i] = i % 4 < 2 ? '\0' : '\xff';
    ASSERT_TRUE(writeBytesFile(files.temp.file("huge.png"), huge));
    writeGif(files.temp.file("screen.gif"), 1, 4, 3, 0);
    std::string gif = readBytesFile(files.temp.file("screen.gif"));
    // Bytes 6 and 7 hold the width of a GIF's logical screen, low byte first: 20000 is 0x4E20, so
    // 0x20 and then 0x4E. The height keeps its value of 3.
    gif[6] = char(20000 & 0xff);
    gif[7] = char(20000 >> 8);
    ASSERT_TRUE(writeBytesFile(files.temp.file("screen.gif"), gif));
    ASSERT_TRUE(writeBytesFile(files.temp.file("flat.svg"),
                               "<svg xmlns='http://www.w3.org/2000/svg' width='0' height='50'>"
                               "<rect width='10' height='10'/></svg>"));
    ASSERT_TRUE(writeBytesFile(files.temp.file("empty.svg"),
                               "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'/>"));

    // The last name belongs to no file, which adds the case of a file that can't be opened at all.
    const char* names[] = {"half.snf",   "wide.snf", "cut.png",   "huge.png",
                           "screen.gif", "flat.svg", "empty.svg", "missing.png"};
    for (const char* name : names) {
        // A new host for each file, so that what one file might do can't hide or cause the failure
        // of the next.
        FileTestHost t;
        adopt(t, docfixture::makeRich().doc);
        // The path and the one-colour palette are there to be lost: both are looked at again after
        // the failed opening.
        t.currentPath = "/projects/mine.snf";
        t.chooser.setPalette(QMArray<QMRGBColor>::fromStdVector({QMRGBColor{1, 2, 3, 255}}));
        const std::string before = dumpDocument(*t.current());
        Document* document = t.current();
        ScriptedDialogAnswerer answerer;
        // An SVG that does read proposes its size first; cancelling it changes nothing.
        answerer.replyBy([](const DialogRequest& r) {
            return DialogReply{r.kind == DIALOG_CUSTOM ? 0 : 0, {}};
        });
        openFile(t.host, files.temp.file(name).c_str(), false);
        // The same pointer and not just an equal content: the document must not have been closed
        // and built anew.
        ASSERT_EQ(t.current(), document) << name;
        EXPECT_EQ(t.documents.documents.count, 1) << name;
        EXPECT_EQ(dumpDocument(*document), before) << name;
        EXPECT_STREQ(t.currentPath.c_str(), "/projects/mine.snf") << name;
        EXPECT_EQ(t.chooser.palette.count, 1) << name;
        EXPECT_EQ(t.appliedScheme, -1) << name;
        EXPECT_EQ(t.tempEntries(), 0) << name;
        // A failure without a word would pass the checks above, so a message or a question is
        // asked for as well.
        const bool toldOrAsked = !answerer.requests().empty();
        EXPECT_TRUE(toldOrAsked) << name;
        setDialogAnswerer({});
    }

    FileTestHost t;
    adopt(t, docfixture::makeRich().doc);
    const std::string before = dumpDocument(*t.current());
    IntImage sheet(64, 32, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    sheet.fill(QMDoubleColor(0.0, 0.0, 0.0, 1.0));
    ASSERT_TRUE(saveImageFile(t.temp.file("sheet.png"), &sheet, 100.0f, nullptr));
    // 10000 goes into the first two fields and gives too many cells. 2147483647 goes into the
    // third, the padding, and leaves no room for a frame.
    for (const char* typed : {"10000", "2147483647"}) {
        ScriptedDialogAnswerer answerer;
        answerer.replyPath(t.temp.file("sheet.png"));
        const bool padding = std::string(typed) != "10000";
        answerer.replyBy([padding, typed](const DialogRequest& request) {
            const QList<QLineEdit*> edits = request.content->findChildren<QLineEdit*>();
            for (int i : padding ? std::vector<int>{2} : std::vector<int>{0, 1}) {
                edits[i]->selectAll();
                QTest::keyClicks(edits[i], typed);
                QTest::keyClick(edits[i], Qt::Key_Return);
            }
            return DialogReply{1, {}};
        });
        // Too many cells brings up a third dialog, which needs an answer. The padding case ends
        // without one, hence the 2 and 3 requests below.
        if (!padding) answerer.replyIndex(0);
        importSpriteSheet(t.host);
        EXPECT_EQ(dumpDocument(*t.current()), before) << typed;
        EXPECT_EQ(answerer.requests().size(), padding ? 2u : 3u) << typed;
    }
}

TEST(FileCommands, SaveOpenRoundTripAndTemplates) {
    FileTestHost t;
    adopt(t, docfixture::makeRich().doc);
    // The scheme is written as the project's colorProfileId and applied again when the file is
    // opened, so the 3 turns up twice more in this test.
    t.colorScheme = 3;
    t.chooser.setPalette(QMArray<QMRGBColor>::fromStdVector(
        {QMRGBColor{10, 20, 30, 255}, QMRGBColor{40, 50, 60, 255}}));
    ScriptedDialogAnswerer answerer;
    // The path is given without an ending. The save has to add ".snf", as the checks on art.snf
    // show.
    answerer.replyPath(t.temp.file("art"));
    ASSERT_TRUE(saveProjectAs(t.host));
    const std::string path = t.temp.file("art.snf");
    EXPECT_TRUE(isRegularFile(path));
    EXPECT_STREQ(t.currentPath.c_str(), path.c_str());
    EXPECT_STREQ(t.projectName.c_str(), "art.snf");
    EXPECT_FALSE(t.current()->hasUnsavedChanges());
    // For a project without a path, the dialog starts with a plain proposed name. Once the project
    // is saved, it starts with the full path instead, as the template export below shows.
    EXPECT_EQ(answerer.requests()[0].folder.toStdString(), "Image.snf");
    EXPECT_EQ(t.tempEntries(), 0);
    // What the reader alone makes of the file is what the window must show.
    Document direct(1, 1);
    {
        TempFolder work;
        // A result of 1 means that the project was read. The working folder goes out of scope
        // before the dump, so the comparison covers what the document itself holds.
        ASSERT_EQ(direct.loadProject(work.path() + "/", path), 1);
    }
    const std::string saved = dumpDocument(direct, kFileDump);
    EXPECT_EQ(direct.colorProfileId, 3);
    EXPECT_EQ(direct.palette.size(), 2u);
    EXPECT_EQ(direct.master.children.count, 3);

    // A template leaves the project's own state alone but heads the recent list.
    t.current()->markModified();
    answerer.replyPath(t.temp.file("blank"));
    ASSERT_TRUE(exportProjectTemplate(t.host));
    EXPECT_TRUE(isRegularFile(t.temp.file("blank.snf")));
    EXPECT_STREQ(t.currentPath.c_str(), path.c_str());
    EXPECT_STREQ(t.projectName.c_str(), "art.snf");
    // The document was marked as modified just before the export. A template is a copy on the
    // side, so writing it must not make the project look saved.
    EXPECT_TRUE(t.current()->hasUnsavedChanges());
    EXPECT_EQ(answerer.requests()[1].folder.toStdString(), t.temp.path() + "/art.snf");
    QMArray<QMString> recent = t.preferences.get(prefkeys::kRecentLoadedFiles);
    // The newest entry comes first: the template at index 0, then the project saved before it.
    ASSERT_EQ(recent.count, 2);
    EXPECT_STREQ(recent[0].c_str(), t.temp.file("blank.snf").c_str());

    FileTestHost r;
    adopt(r, testdoc::makeDocument(4, 4));
    openFile(r.host, path.c_str(), false);
    ASSERT_NE(r.current(), nullptr);
    EXPECT_EQ(r.documents.documents.count, 1);
    // Opening through the window must give the same document as the reader alone, so nothing on
    // the way may alter it.
    EXPECT_EQ(dumpDocument(*r.current(), kFileDump), saved);
    EXPECT_EQ(r.appliedScheme, 3);
    EXPECT_EQ(r.chooser.palette.count, 2);
    EXPECT_STREQ(r.currentPath.c_str(), path.c_str());
    EXPECT_STREQ(r.projectName.c_str(), "Image.snf");
    // The scheme and the palette were applied while opening, and neither may count as a change by
    // the user.
    EXPECT_FALSE(r.current()->hasUnsavedChanges());
    EXPECT_STREQ(r.preferences.get(prefkeys::kRecentLoadedFiles)[0].c_str(), path.c_str());
    EXPECT_EQ(r.tempEntries(), 0);
}

TEST(FileCommands, FailedAndCancelledSavesKeepEverything) {
    FileTestHost t;
    // A folder takes the place of the project file, so writing there must fail. The other target
    // lies in a folder that does not exist.
    ASSERT_TRUE(ensureDirectory(t.temp.file("taken.snf")));
    for (const std::string& target : {t.temp.file("missing/art.snf"), t.temp.file("taken.snf")}) {
        FileTestHost h;
        adopt(h, testdoc::makeDocument(8, 8));
        // Gives the document a change that is not saved, so the counter is not 0 and a save
        // wrongly taken as successful could be noticed.
        ASSERT_TRUE(h.current()->addBitmapLayer(false));
        h.currentPath = target.c_str();
        const int counter = h.current()->undoStack.changeCounter;
        ASSERT_NE(counter, 0);
        ScriptedDialogAnswerer answerer;
        answerer.replyIndex(0);
        EXPECT_FALSE(saveProject(h.host)) << target;
        ASSERT_EQ(answerer.requests().size(), 1u);
        EXPECT_EQ(answerer.requests()[0].kind, DIALOG_MESSAGE_BOX);
        EXPECT_TRUE(answerer.requests()[0].text.contains("art.snf") ||
                    answerer.requests()[0].text.contains("taken.snf"));
        // An equal counter means that the document still counts as changed, so the user can try
        // again elsewhere without losing the warning.
        EXPECT_EQ(h.current()->undoStack.changeCounter, counter);
        EXPECT_STREQ(h.currentPath.c_str(), target.c_str());
        // The target heads the list of recent files even though nothing could be written to it.
        EXPECT_STREQ(h.preferences.get(prefkeys::kRecentLoadedFiles)[0].c_str(), target.c_str());
        EXPECT_EQ(h.tempEntries(), 0);
    }

    FileTestHost h;
    adopt(h, testdoc::makeDocument(8, 8));
    ASSERT_TRUE(h.current()->addBitmapLayer(false));
    ScriptedDialogAnswerer answerer;
    // An empty path is a cancelled file dialog. The document has no path of its own, so
    // saveProject has to ask for one.
    answerer.replyPath("");
    EXPECT_FALSE(saveProject(h.host));
    EXPECT_TRUE(h.current()->hasUnsavedChanges());

    // Without a document the three commands return false, which callers can treat like a cancelled
    // save.
    FileTestHost none;
    EXPECT_FALSE(saveProject(none.host));
    EXPECT_FALSE(saveProjectAs(none.host));
    EXPECT_FALSE(exportProjectTemplate(none.host));
}

TEST(FileCommands, APartialLoadIsNeverSavedOverItsFile) {
    FileTestHost t;
    const std::string path = t.temp.file("partial.snf");
    writeProject(t, path);
    patchProject(path, [](std::string& xml) {
        // Takes the last bitmap entry and gives it a type that the reader does not know. The text
        // searched for is 13 characters long, the length passed to replace() below, and the rest
        // of the project stays readable.
        const std::size_t at = xml.rfind("type=\"bitmap\"");
        ASSERT_NE(at, std::string::npos);
        xml.replace(at, 13, "type=\"comet\"");
    });
    // Read after the patch, because these are the bytes that must still be there at the end.
    const std::string original = readBytesFile(path);
    ScriptedDialogAnswerer answerer;
    answerer.replyIndex(0);
    openFile(t.host, path.c_str(), false);
    ASSERT_NE(t.current(), nullptr);
    EXPECT_TRUE(t.current()->loadIncomplete);
    ASSERT_EQ(answerer.requests().size(), 1u);
    EXPECT_TRUE(answerer.requests()[0].text.contains("in part"));

    // The document has a path, yet saving asks for a new one: writing over the file would drop the
    // part that could not be read. Here the question is cancelled.
    answerer.replyPath("");
    EXPECT_FALSE(saveProject(t.host));
    ASSERT_EQ(answerer.requests().size(), 2u);
    EXPECT_EQ(answerer.requests()[1].kind, DIALOG_SAVE_FILE);
    EXPECT_EQ(readBytesFile(path), original);

    answerer.replyPath(t.temp.file("rescued"));
    EXPECT_TRUE(saveProject(t.host));
    // Saving under another name makes the new file complete for what the document holds, so the
    // flag goes and later saves need not ask.
    EXPECT_FALSE(t.current()->loadIncomplete);
    EXPECT_EQ(readBytesFile(path), original);
}

TEST(FileCommands, ALongPaletteIsShownCutAndSavedWhole) {
    FileTestHost t;
    auto document = testdoc::makeDocument(8, 8);
    for (int i = 0; i < 200; ++i) document->palette.push_back(QMRGBColor{float(i), 0, 0, 255});
    adopt(t, std::move(document));
    // The chooser takes 128 colours, and the result is the number left out: 200 - 128 = 72.
    EXPECT_EQ(t.host.showPalette(QMArray<QMRGBColor>::fromStdVector(t.current()->palette)), 72);
    const std::string path = t.temp.file("colours.snf");
    ASSERT_TRUE(saveProjectToPath(t.host, path.c_str(), false));

    FileTestHost r;
    ScriptedDialogAnswerer answerer;
    // Opening reports the colours that are not shown, and this answers that message.
    answerer.replyIndex(0);
    openFile(r.host, path.c_str(), false);
    ASSERT_NE(r.current(), nullptr);
    EXPECT_EQ(r.chooser.palette.count, 128);
    ASSERT_EQ(answerer.requests().size(), 1u);
    EXPECT_TRUE(answerer.requests()[0].text.contains("72 colours"));
    // Showing fewer colours is a matter of display, so it must not mark the project as changed.
    EXPECT_FALSE(r.current()->hasUnsavedChanges());
    EXPECT_EQ(r.current()->palette.size(), 200u);

    // The critical step: the chooser of this window holds 128 colours, and the save must still
    // write the document's 200. Taking them from the chooser would lose 72 without notice.
    ASSERT_TRUE(saveProject(r.host));
    FileTestHost again;
    answerer.replyIndex(0);
    openFile(again.host, path.c_str(), false);
    ASSERT_NE(again.current(), nullptr);
    EXPECT_EQ(again.current()->palette.size(), 200u);
}

TEST(FileCommands, NewProjectThroughTheSizeDialog) {
    struct Case {
        bool dynamic;
        const char *width, *height, *ratio;
        int canvasW, canvasH, pixelW, pixelH;
        float storedScale;
    };
    // A ratio of 2.5 makes the canvas 100 x 75 while the pixels stay 40 x 30. A ratio of 0.5
    // shrinks both to 20 x 15, so the pixel size does not exceed the canvas. The typed scale is
    // found in the preferences in the first case alone, the other two read 10.
    const Case cases[] = {
        {true, "40", "30", "2.5", 100, 75, 40, 30, 2.5f},
        {false, "40", "30", "", 40, 30, 40, 30, 10.0f},
        {true, "40", "30", "0.5", 20, 15, 20, 15, 10.0f},
    };
    for (const Case& c : cases) {
        FileTestHost t;
        adopt(t, testdoc::makeDocument(4, 4));
        t.currentPath = "/old.snf";
        ScriptedDialogAnswerer answerer;
        answerer.replyBy([&c](const DialogRequest& request) {
            auto* dialog = dynamic_cast<qtSizeDialog*>(request.content);
            EXPECT_NE(dialog, nullptr);
            if (!dialog) return DialogReply{0, {}};
            (c.dynamic ? dialog->dynamicButton : dialog->standardButton)->click();
            for (auto [edit, text] :
                 {std::pair{dialog->widthEdit, c.width}, std::pair{dialog->heightEdit, c.height},
                  std::pair{dialog->ratioEdit, c.ratio}}) {
                // An empty text means that the field is left as the dialog filled it, which the
                // standard case uses for the ratio.
                if (!*text) continue;
                edit->selectAll();
                QTest::keyClicks(edit, text);
            }
            return DialogReply{1, {}};
        });
        newProject(t.host);
        Document* document = t.current();
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(document->canvasWidth, c.canvasW) << c.ratio;
        EXPECT_EQ(document->canvasHeight, c.canvasH) << c.ratio;
        EXPECT_EQ(document->pixelWidth, c.pixelW) << c.ratio;
        EXPECT_EQ(document->pixelHeight, c.pixelH) << c.ratio;
        // The new project must not keep the old path, or the next save would overwrite /old.snf.
        EXPECT_EQ(t.currentPath.length(), 0);
        EXPECT_FLOAT_EQ(t.preferences.get(prefkeys::kLastNewDocScale), c.storedScale);
        // The width is remembered as typed, 40 in each case, even where the canvas comes out 100
        // or 20 wide.
        EXPECT_EQ(t.preferences.get(prefkeys::kLastNewDocWidth), 40);
    }

    FileTestHost t;
    adopt(t, testdoc::makeDocument(4, 4));
    Document* kept = t.current();
    // An answer of 0 to the save question ends the command before the size dialog opens, so the
    // document stays and no request is recorded.
    t.ask = [] { return 0; };
    ScriptedDialogAnswerer answerer;
    newProject(t.host);
    EXPECT_EQ(t.current(), kept);
    EXPECT_TRUE(answerer.requests().empty());
}

} // namespace
