/*
 * Renders a document's frames and writes them as a still image, a sprite sheet, a GIF or a video.
 * exportImages gathers size, format, loop count and path from dialogs and remembers the answers;
 * runExportJob then works from the finished job, so it can run without those dialogs. It picks the
 * frames, measures the visible pixels when only one layer is exported, checks the sizes and hands
 * a FrameRenderer to one of three writers. The writers pull one frame at a time, and the returned
 * image lives in buffers that the next call overwrites, so each frame has to be used up before the
 * next is requested.
 */
#include "interface/app/export.h"

#include "core/document.h"
#include "interface/app/filekinds.h"
#include "interface/app/preferences.h"
#include "interface/app/qtsizedialog.h"
#include "interface/widgets/qtmultidatawidget.h"
#include "std_core/data/checked.h"
#include "std_core/data/files.h"
#include "std_core/data/multidata.h"
#include "std_core/graphics/colormanager.h"
#include "std_core/graphics/gifwriter.h"
#include "std_core/graphics/imagefile.h"
#include "std_core/graphics/intimage.h"
#include "std_core/graphics/qmmediasaver.h"
#include "std_core/qt/dialogs.h"

#include <QPointer>
#include <QString>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr float kImageQuality = 93.0f;
// GIF stores its width and height in 16 bits each, so a longer side cannot be written.
constexpr std::uint32_t kMaxGifSide = 65535;
constexpr int kMaxLoopCount = 10000;
// The fixed numerator of a frame's duration; exportVideoTimescale supplies the matching
// denominator. A large numerator lets fractional frame rates survive the truncation to a whole
// timescale.
constexpr std::int64_t kVideoFrameValue = 10000;

const char* const kLoopCountLabel = "Animation Loop Count";
const char* const kSaveCaption = "Save Image As";
const char* const kNoPixelsMessage =
    "The image cannot be saved because there are no pixels to save.";

// A video value other than 0 sends the format to writeVideo, which passes it on to the saver as
// the format to encode.
ExportFormat formatRow(const char* extension, const char* name, bool animated, bool sheet,
                       bool alpha, int video) {
    ExportFormat format;
    format.extension = extension;
    format.displayName = name;
    format.animated = animated;
    format.spriteSheet = sheet;
    format.supportsAlpha = alpha;
    format.videoFormat = video;
    return format;
}

void showExportMessage(QWidget* parent, const std::string& text) {
    showMessageBoxStd(parent, text, {});
}

std::string quotedFileName(const QMString& path) {
    return "\"" + messageTextEscaped(path.fileName().toStdString()) + "\"";
}

void showWriteFailure(QWidget* parent, const QMString& path) {
    showExportMessage(parent, "The file " + quotedFileName(path) +
                                  " could not be written. Nothing was exported.");
}

// The box of pixels whose alpha is not 0 over every given render; empty when there is none.
struct PixelBox {
    // The minimums start above and the maximums below any real coordinate, so the first visible
    // pixel sets all four. A maxX still at -1 is what empty() tests.
    int minX = std::numeric_limits<int>::max();
    int minY = std::numeric_limits<int>::max();
    int maxX = -1;
    int maxY = -1;

    bool empty() const { return maxX < 0; }
    // Grows the box and never resets it, so calls for several frames give one box that holds them
    // all. Visible pixels at (3,5) and (7,6) leave 3..7 by 5..6, both ends included, which is 5 x
    // 2 pixels. The image must be 8-bit RGBA with rows packed without padding, because the row
    // offset is width * 4 and alpha is read at byte 3.
    void add(const IntImage& image) {
        const int width = image.getWidth();
        const int height = image.getHeight();
        const std::uint8_t* rows = image.getData8();
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* row = rows + std::size_t(y) * std::size_t(width) * 4;
            for (int x = 0; x < width; ++x) {
                if (row[std::size_t(x) * 4 + 3] == 0) continue;
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
        }
    }
};

// The colour work one export does, configured once before the first frame.
struct ExportColorWork {
    ColorManager first;
    ColorManager second;
    bool toMonitorFirst = false; // first converts to its monitor side before second runs
    int steps = 0;               // 0, 1 (first only) or 2

    // Schemes 3 and 4 select Adobe RGB, the others sRGB. Video converts to the monitor side for
    // schemes 1 and 3 and is left alone otherwise; still images convert to the working side for 2
    // and 4 and are left alone otherwise. Call this once on a fresh object: the paths that need no
    // conversion rely on steps still being 0.
    void setUp(const ExportFormat& format, const ExportSettings& settings) {
        const int scheme = settings.colorScheme;
        const bool adobe = scheme == 3 || scheme == 4;
        if (format.videoFormat != 0) {
            if (scheme == 1 || scheme == 3) {
                first.setScheme(adobe ? COLOR_SCHEME_ADOBE_RGB : COLOR_SCHEME_SRGB);
                toMonitorFirst = true;
                steps = 1;
            }
        } else if (format.extension == QMString("gif")) {
            // GIFs are converted only when the setting asks for it, and they aim at sRGB whatever
            // the scheme. Scheme 3 needs two passes, out through Adobe RGB to the monitor side and
            // from there into sRGB.
            if (!settings.convertGifsToSrgb || scheme == 1) return;
            if (scheme == 3) {
                first.setScheme(COLOR_SCHEME_ADOBE_RGB);
                second.setScheme(COLOR_SCHEME_SRGB);
                toMonitorFirst = true;
                steps = 2;
            } else {
                first.setScheme(COLOR_SCHEME_SRGB);
                steps = 1;
            }
        } else if (scheme == 2 || scheme == 4) {
            first.setScheme(adobe ? COLOR_SCHEME_ADOBE_RGB : COLOR_SCHEME_SRGB);
            steps = 1;
        }
    }

    // Converts in place, so the image handed in is changed. FrameRenderer passes one of its own
    // buffers, which it fills again for the next frame, so a conversion is not applied twice to
    // the same pixels.
    void apply(IntImage& image) const {
        if (steps == 0) return;
        if (toMonitorFirst)
            ColorManager::convertToMonitor(image, first);
        else
            ColorManager::convertToWorking(image, first);
        if (steps == 2) ColorManager::convertToWorking(image, second);
    }
};

// Renders frames for the writers into images kept from frame to frame: the render at the pixel
// size, laid over the background, cropped to the Export Selected box, converted, and scaled to
// the output size.
class FrameRenderer {
public:
    // The document and layer are borrowed and must outlive the renderer. Width and height matter
    // only to frame(); a renderer used just for renderOnly may be given 0 x 0.
    FrameRenderer(Document& document, DocumentLayer* layer, int width, int height)
        : document_(document), layer_(layer), width_(width), height_(height) {}

    // Channels go from 0..255 to 0..1, so 51 becomes 0.2. Alpha is fixed at 1, which makes every
    // frame laid over this colour opaque.
    void setBackground(const QMRGBColor& color) {
        background_ = QMDoubleColor(color.r / 255.0, color.g / 255.0, color.b / 255.0, 1.0);
        overBackground_ = true;
    }
    // An empty box turns cropping off, so callers can pass the measured box without testing it;
    // its starting values would otherwise give a nonsensical size.
    void setCrop(const PixelBox& box) {
        crop_ = box;
        cropping_ = !box.empty();
    }
    // Only the pointer is kept, so the colour work has to stay alive for as long as frames are
    // requested. Null means no conversion.
    void setColorWork(const ExportColorWork* work) { colors_ = work; }

    // A render of the frame at the pixel size, nothing more (for the Export Selected box).
    IntImage& renderOnly(int frame) {
        // The returned reference is render_ itself, valid until the next render. The time handed
        // over is frame / fps: frame 6 at 12 frames per second is drawn as of 0.5 seconds.
        render_.reallocate(document_.pixelWidth, document_.pixelHeight, IntImage::INT_IMG_RGBA,
                           IntImage::INT_IMG_8);
        const float fps = document_.animation.framesPerSecond;
        document_.renderImage(render_, true, RenderTime{frame, float(frame) / fps}, layer_);
        return render_;
    }

    // The frame ready for a writer, width × height 8-bit RGBA.
    const IntImage& frame(int frameNumber) {
        // current points at the newest stage, and a stage that is not needed is skipped without a
        // copy. The background is laid in before the colour step so that it is converted together
        // with the layer's pixels.
        IntImage* current = &renderOnly(frameNumber);
        if (overBackground_) {
            backed_.reallocate(current->getWidth(), current->getHeight(), IntImage::INT_IMG_RGBA,
                               IntImage::INT_IMG_8);
            backed_.fill(background_);
            backed_.composite(*current, 0, 0, 0);
            current = &backed_;
        }
        if (cropping_) {
            // Both ends of the box are included, hence the + 1: columns 3 to 7 make a width of 5.
            cropped_.reallocate(crop_.maxX - crop_.minX + 1, crop_.maxY - crop_.minY + 1,
                                IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
            current->copyRegionTo(cropped_, crop_.minX, crop_.minY);
            current = &cropped_;
        }
        // Nearest-pixel scaling copies pixels whole, so converting before it gives the same
        // pixels and converts fewer of them when the output is larger.
        if (colors_) colors_->apply(*current);
        // When no scaling is needed, the buffer of the last stage is returned directly, so which
        // member the caller receives depends on the job.
        if (current->getWidth() == width_ && current->getHeight() == height_) return *current;
        scaled_.reallocate(width_, height_, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
        scaled_.resampleFrom(*current);
        return scaled_;
    }

private:
    Document& document_;
    DocumentLayer* layer_;
    int width_;
    int height_;
    QMDoubleColor background_;
    bool overBackground_ = false;
    PixelBox crop_;
    bool cropping_ = false;
    const ExportColorWork* colors_ = nullptr;
    IntImage render_;
    IntImage backed_;
    IntImage cropped_;
    IntImage scaled_;
};

// A file beside the target with the target's extension, for writers that choose their format
// by the name; it replaces the target only once it is complete.
class TemporaryBeside {
public:
    // Created as open(2) creates files, so that the finished file gets the permissions the
    // user's umask gives any new file.
    explicit TemporaryBeside(const QMString& target) : target_(target.toStdString()) {
        // The process id separates running programs and the counter separates calls within one,
        // also across threads. After a name clash the next attempt takes the next number.
        static std::atomic<unsigned> counter{0};
        const std::string extension = fileExtension(target_);
        for (int attempt = 0; attempt < 100; ++attempt) {
            // The target "a.gif" gives a name like "a.gif.4021-0.part.gif". Keeping it in the
            // target's folder keeps both on one file system, which rename needs, and the repeated
            // extension lets a writer choose the format by name.
            const std::string candidate = target_ + "." + std::to_string(::getpid()) + "-" +
                                          std::to_string(counter.fetch_add(1)) + ".part." +
                                          extension;
            // O_EXCL makes the call fail on a name that already exists instead of opening that
            // file. The descriptor is closed at once; the empty file stays to reserve the name
            // until a writer opens it by path.
            const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                ::close(fd);
                path_ = candidate;
                return;
            }
            // Only a name already taken is worth another try. Another error, such as a folder that
            // cannot be written to, would just repeat, so path_ stays empty and valid() reports
            // it.
            if (errno != EEXIST) return;
        }
    }
    // Deletes whatever a failed or abandoned export left behind. After a successful replaceTarget
    // the path is empty, so the finished file is not touched.
    ~TemporaryBeside() {
        if (!path_.empty()) std::remove(path_.c_str());
    }
    TemporaryBeside(const TemporaryBeside&) = delete;
    TemporaryBeside& operator=(const TemporaryBeside&) = delete;

    bool valid() const { return !path_.empty(); }
    const std::string& path() const { return path_; }
    // rename swaps the new file in as one step, so an existing target stays whole until then. On
    // failure path_ is kept, which leaves the cleanup to the destructor. The writer must have
    // closed the file before this is called.
    bool replaceTarget() {
        if (std::rename(path_.c_str(), target_.c_str()) != 0) return false;
        path_.clear();
        return true;
    }

private:
    std::string target_;
    std::string path_;
};

// One frame is saved as it is, and several are joined into a single row. The branch goes by the
// frame count and not by the format, so a sprite sheet of one frame also takes the direct path.
ExportStatus writeImages(FrameRenderer& renderer, const QMArray<int>& frames, const ExportJob& job,
                         const ExportSettings& settings, QWidget* messageParent) {
    ImageFileInfo info;
    info.bits = 8;
    const int scheme = settings.colorScheme;
    // This only labels the file with a colour profile; the pixels were converted, where needed, by
    // ExportColorWork. A scheme outside 1 to 4 leaves the file without a profile.
    if (scheme >= 1 && scheme <= 4) {
        const int profile = scheme == 3 || scheme == 4 ? COLOR_SCHEME_ADOBE_RGB : COLOR_SCHEME_SRGB;
        info.iccProfile = colorSchemeProfile(profile);
        info.colorSpaceName = profile == COLOR_SCHEME_ADOBE_RGB ? "Adobe RGB" : "sRGB";
        info.exifColorSpace = profile;
    }
    bool saved = false;
    if (frames.count == 1) {
        saved =
            saveImageFile(job.path.toStdString(), &renderer.frame(frames[0]), kImageQuality, &info);
    } else {
        IntImage sheet;
        // Four frames of 64 x 32 need a sheet of 256 x 32, and frame k starts at x = k * 64, so
        // the third one starts at 128. exportFits has already checked this width in 64 bits.
        if (!sheet.create(job.width * frames.count, job.height, IntImage::INT_IMG_RGBA,
                          IntImage::INT_IMG_8)) {
            showWriteFailure(messageParent, job.path);
            return EXPORT_FAILED;
        }
        // Each frame is pasted before the next is rendered, because renderer.frame reuses its
        // buffers.
        for (int k = 0; k < frames.count; ++k)
            sheet.paste(renderer.frame(frames[k]), k * job.width, 0);
        saved = saveImageFile(job.path.toStdString(), &sheet, kImageQuality, &info);
    }
    if (saved) return EXPORT_WRITTEN;
    showWriteFailure(messageParent, job.path);
    return EXPORT_FAILED;
}

ExportStatus writeGif(FrameRenderer& renderer, const QMArray<int>& frames, const ExportJob& job,
                      float fps, QWidget* messageParent) {
    TemporaryBeside temporary(job.path);
    const std::uint32_t delay = gifFrameDelay(fps);
    // ok carries the first failure forward: each later step tests it first, so nothing more is
    // rendered or written once one step has failed.
    bool ok = temporary.valid();
    {
        // The inner block ends the writer's life before the temporary file is renamed over the
        // target.
        GifWriter writer;
        ok = ok && gifWriteHeader(writer, temporary.path(), std::uint32_t(job.width),
                                  std::uint32_t(job.height), delay);
        for (int k = 0; ok && k < frames.count; ++k) {
            const IntImage& image = renderer.frame(frames[k]);
            ok = writer.writeFrame(image.getData8(), std::uint32_t(job.width),
                                   std::uint32_t(job.height), delay);
        }
        ok = ok && gifWriteTrailer(writer);
    }
    if (ok && temporary.replaceTarget()) return EXPORT_WRITTEN;
    showWriteFailure(messageParent, job.path);
    return EXPORT_FAILED;
}

ExportStatus writeVideo(FrameRenderer& renderer, const QMArray<int>& frames, const ExportJob& job,
                        const ExportFormat& format, float fps, QWidget* messageParent) {
    TemporaryBeside temporary(job.path);
    bool ok = temporary.valid();
    {
        // As in writeGif, the saver lives in its own block so that it is gone before the rename.
        // The result of finish() counts too: a video that could not be completed does not replace
        // the target.
        std::unique_ptr<QMMediaSaver> saver(QMMediaSaver::create());
        const MediaTime duration{kVideoFrameValue, exportVideoTimescale(fps)};
        ok = ok && saver->open(temporary.path(), job.width, job.height, duration, false, 44100,
                               1.0f, format.videoFormat);
        // Looping is done by writing the whole frame list again, so 24 frames with a loop count of
        // 3 become 72 video frames. They are rendered anew in each pass, which costs time but
        // keeps memory to one frame. A count below 1 still writes the list once.
        const int loops = std::max(1, job.loopCount);
        for (int loop = 0; ok && loop < loops; ++loop)
            for (int k = 0; ok && k < frames.count; ++k)
                ok = saver->writeVideoFrame(renderer.frame(frames[k]));
        ok = ok && saver->finish();
    }
    if (ok && temporary.replaceTarget()) return EXPORT_WRITTEN;
    showWriteFailure(messageParent, job.path);
    return EXPORT_FAILED;
}

// Whether every image the job makes stays within the limits, counted in 64 bits.
bool exportFits(const ExportJob& job, const ExportFormat& format, int frameCount) {
    // The size of a single frame is checked first, then the whole sheet for sprite sheets and the
    // side limit for GIF. The sheet width is multiplied as a 64-bit number so that many wide
    // frames cannot wrap round to a small value and pass.
    if (!checked::imageBytes(job.width, job.height, 4, 1)) return false;
    if (format.spriteSheet &&
        !checked::imageBytes(std::int64_t(job.width) * std::max(1, frameCount), job.height, 4, 1))
        return false;
    if (format.extension == QMString("gif") &&
        (std::uint32_t(job.width) > kMaxGifSide || std::uint32_t(job.height) > kMaxGifSide))
        return false;
    return true;
}

// The other image extensions a typed name keeps: the image writer encodes by them.
std::vector<std::string> keptExtensions(const ExportFormat& format) {
    // Animated formats keep no other extension. For a still format, its own extension is left out
    // of the list because the save dialog receives it separately: "jpg" keeps png, tif, tiff and
    // jpeg.
    if (format.animated) return {};
    std::vector<std::string> kept;
    for (const char* extension : {"png", "tif", "tiff", "jpg", "jpeg"})
        if (format.extension.toStdString() != extension) kept.push_back(extension);
    return kept;
}

} // namespace

QMArray<ExportFormat> exportFormatNames() {
    // A row's position is its format index, which is stored in the preferences and chosen in the
    // dialog's list. Reordering or inserting rows would change what a stored index means, and the
    // number of rows has to agree with EXPORT_FORMAT_COUNT.
    QMArray<ExportFormat> formats;
    formats.append(formatRow("png", "PNG", false, false, true, 0));
    formats.append(formatRow("png", "PNG Sprite Sheet", false, true, true, 0));
    formats.append(formatRow("tiff", "TIFF", false, false, true, 0));
    formats.append(formatRow("tiff", "TIFF Sprite Sheet", false, true, true, 0));
    formats.append(formatRow("jpg", "JPEG", false, false, false, 0));
    formats.append(formatRow("jpg", "JPEG Sprite Sheet", false, true, false, 0));
    formats.append(formatRow("gif", "Animated GIF", true, false, false, 0));
    formats.append(formatRow("mov", "MOV Video", true, false, false, 1));
    formats.append(formatRow("mp4", "MP4 Video", true, false, false, 1));
    formats.append(formatRow("m4v", "M4V Video", true, false, false, 1));
    return formats;
}

int exportFormatIndex(int stored) {
    // Guards the lookup into the format list against a stored or entered index out of range: -1 or
    // 99 falls back to PNG.
    return stored >= 0 && stored < EXPORT_FORMAT_COUNT ? stored : EXPORT_PNG;
}

QMArray<int> exportFrameList(const Document& document, const ExportFormat& format) {
    if (!format.animated && !format.spriteSheet) {
        QMArray<int> single;
        // A current frame past the end is pulled back, so frame 12 of a 10-frame animation exports
        // frame 9. The inner max keeps the upper bound at 0 or more, as std::clamp requires, even
        // when there are no frames.
        single.append(std::clamp(document.animation.currentFrame, 0,
                                 std::max(0, document.animation.frameCount - 1)));
        return single;
    }
    QMArray<int> frames = document.animation.playbackFrames();
    if (frames.count == 0) {
        // An animation style that plays no frames is exported as if it ran forward. The style is
        // changed on a copy, so the document keeps its own.
        DocumentAnimation forward = document.animation;
        forward.animationStyle = ANIMATION_FORWARD;
        frames = forward.playbackFrames();
    }
    return frames;
}

int exportVideoTimescale(float fps) {
    // At 12.5 frames per second this gives 125000, and a frame of 10000 / 125000 lasts 0.08
    // seconds.
    return checked::truncToInt(double(float(kVideoFrameValue) * fps));
}

ExportStatus runExportJob(Document& document, const ExportJob& job, const ExportSettings& settings,
                          QWidget* messageParent) {
    document.layerPreviews.clear();
    const QMArray<ExportFormat> formats = exportFormatNames();
    const ExportFormat& format = formats[exportFormatIndex(job.formatIndex)];
    // The master layer stands for the whole document. With no current layer the job ends as having
    // no pixels and shows no message.
    DocumentLayer* layer = job.selectedOnly ? document.getCurrentLayer() : &document.master;
    if (!layer) return EXPORT_NO_PIXELS;
    // This has to come before the selected-layer measurement, which already renders at the
    // document's pixel size, long before exportFits looks at the output size.
    if (!checked::imageBytes(document.pixelWidth, document.pixelHeight, 4, 1)) {
        showExportMessage(messageParent, "The export is too large to be written.");
        return EXPORT_TOO_LARGE;
    }

    const QMArray<int> frames = exportFrameList(document, format);
    // The caller's job stays unchanged; for a selected layer the copy receives the size of the
    // measured box.
    ExportJob sized = job;
    FrameRenderer renderer(document, layer, 0, 0);
    PixelBox box;
    if (job.selectedOnly) {
        // All exported frames are measured before any is written, because they must share one box
        // and one output size. A moving layer therefore keeps its movement within the crop, at the
        // price of rendering each frame twice.
        for (int frame : frames) box.add(renderer.renderOnly(frame));
        if (!box.empty()) {
            // The result is truncated: a box 5 pixels wide gives 20 at ratio 4 and 7 at ratio 1.5.
            // One pixel at ratio 0.5 gives 0, which the next check turns away.
            sized.width = checked::truncToInt(float(box.maxX - box.minX + 1) * job.ratio);
            sized.height = checked::truncToInt(float(box.maxY - box.minY + 1) * job.ratio);
        }
    }
    if (sized.width < 1 || sized.height < 1 || frames.count == 0) {
        showExportMessage(messageParent, kNoPixelsMessage);
        return EXPORT_NO_PIXELS;
    }
    if (!exportFits(sized, format, frames.count)) {
        showExportMessage(messageParent, "The export of " + std::to_string(sized.width) + " × " +
                                             std::to_string(sized.height) +
                                             " pixels per frame is too large to be written.");
        return EXPORT_TOO_LARGE;
    }

    FrameRenderer output(document, layer, sized.width, sized.height);
    const bool gif = format.extension == QMString("gif");
    // JPEG and video frames are made opaque here. GIF is also listed without alpha support but is
    // left out, so its writer receives the frame's own alpha.
    if (!format.supportsAlpha && !gif) output.setBackground(settings.background);
    output.setCrop(box);
    // Declared in this function and not inside a branch, because output keeps a pointer to it
    // until the writer returns.
    ExportColorWork colors;
    colors.setUp(format, settings);
    output.setColorWork(&colors);

    const float fps = document.animation.framesPerSecond;
    if (gif) return writeGif(output, frames, sized, fps, messageParent);
    if (format.videoFormat != 0)
        return writeVideo(output, frames, sized, format, fps, messageParent);
    return writeImages(output, frames, sized, settings, messageParent);
}

void exportImages(ExportHost& host, bool selectedOnly) {
    Document* document = host.documents ? host.documents->currentDocument() : nullptr;
    if (!document || !host.preferences) return;
    document->layerPreviews.clear();
    if (selectedOnly && !document->getCurrentLayer()) return;
    Preferences& preferences = *host.preferences;

    const QMArray<ExportFormat> formats = exportFormatNames();
    QMArray<QMString> names;
    for (const ExportFormat& format : formats) names.append(format.displayName);
    const int stored = exportFormatIndex(preferences.get(prefkeys::kLastExportExtension, true));

    // On the heap: a parent closed while the dialog runs deletes it.
    QPointer<qtSizeDialog> dialog = new qtSizeDialog(
        host.parent, document->pixelWidth, document->pixelHeight, *host.exportRatio,
        selectedOnly ? SIZE_MODE_EXPORT_SELECTED : SIZE_MODE_EXPORT, -1);
    dialog->addComboBox(names, stored);
    const int accepted = execModalDialog(dialog);
    // The QPointer has become null if the dialog was deleted along with its parent; nothing may be
    // read from it then.
    if (!dialog) return;
    ExportJob job;
    job.selectedOnly = selectedOnly;
    job.width = dialog->enteredWidth();
    job.height = dialog->enteredHeight();
    job.ratio = dialog->pixelRatio();
    job.formatIndex = exportFormatIndex(dialog->extraIndex());
    // All answers have been copied into job by now, including those of a cancelled dialog, which
    // the next line discards before any of them is stored.
    delete dialog;
    if (accepted != 1) return;
    const ExportFormat& format = formats[job.formatIndex];

    if (format.animated) {
        MultiData row(kLoopCountLabel);
        row.setInt(std::max(1, *host.exportLoopCount), 1, kMaxLoopCount);
        // Cancelling the loop count does not cancel the export; it goes on with a count of 1, and
        // that is also what is remembered.
        const bool ok = qtMultiDataWidget::runParameterDialog(&row, host.parent) == 1;
        *host.exportLoopCount = ok ? std::clamp(row.getInt()->value, 1, kMaxLoopCount) : 1;
    }
    job.loopCount = *host.exportLoopCount;
    // The format and ratio are remembered before the path is asked for, so they stay even when the
    // save dialog is cancelled or the export fails.
    preferences.set(prefkeys::kLastExportExtension, job.formatIndex);
    *host.exportRatio = job.ratio;

    // The parts are simply joined, so the stored directory has to end in its own slash: "out/",
    // "walk" and "gif" make "out/walk.gif".
    const QMString start = preferences.get(prefkeys::kLastExportDirectory)
                               .concat(projectBaseName(*host.exportName))
                               .concat(".")
                               .concat(format.extension);
    const std::string path =
        saveFileDialogWithExtension(host.parent, kSaveCaption, start.toStdString(),
                                    format.extension.toStdString(), keptExtensions(format));
    if (path.empty()) return;
    job.path = QMString(path.c_str());

    ExportSettings settings;
    settings.background = host.documents->backgroundColor;
    settings.colorScheme = host.colorScheme;
    settings.convertGifsToSrgb = preferences.get(prefkeys::kConvertGifsToSrgbOnExport) != 0;
    const ExportStatus status = runExportJob(*document, job, settings, host.parent);
    // A job with nothing to save or too much to write leaves the remembered folder and name alone.
    // A failed write does store them, so the next attempt proposes the same place.
    if (status == EXPORT_NO_PIXELS || status == EXPORT_TOO_LARGE) return;
    preferences.set(prefkeys::kLastExportDirectory, job.path.directory(), true);
    *host.exportName = job.path.fileName();
}
