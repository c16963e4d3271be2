// Projects and templates: a document written as "Document.xml" plus one compressed image per
// stored bitmap, packed into one archive, and the reader of that format and its older forms.
// The reader treats the file as hostile: names stay inside the folder, counts and sizes are held
// to projectlimits, and a damaged file gives a failed or partial load, never a crash.
#include "core/document.h"

#include "core/effectelements.h"
#include "core/frameimagedata.h"
#include "core/frameimagedatavector.h"
#include "core/imageeffect/imageeffect.h"
#include "core/layerimagefile.h"
#include "core/projectlimits.h"
#include "std_core/data/checked.h"
#include "std_core/data/files.h"
#include "std_core/data/folderarchive.h"
#include "std_core/data/numbertext.h"
#include "std_core/data/qmassert.h"
#include "std_core/data/qmxmlnode.h"
#include "std_core/graphics/intimage.h"
#include "std_core/platform/parallel.h"

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kDocumentVersion = 7;
constexpr const char* kDocumentFile = "Document.xml";
// Frames × layers after equalising: every layer gets every frame, so a file with one long layer
// and many short ones would otherwise multiply into more cells than memory holds.
constexpr std::int64_t kMaxCells = std::int64_t(1) << 22;

std::string intText(int v) {
    return std::to_string(v);
}
const char* flag(bool v) {
    return v ? "1" : "0";
}

// A real a float can hold, or nothing.
std::optional<float> floatAttribute(const QMXmlNode& e, const char* name) {
    const std::optional<double> v = readRealAttribute(e, name);
    if (!v || std::fabs(*v) > 3.0e38) return std::nullopt;
    return float(*v);
}

// "integer != 0" with a default.
bool intFlag(const QMXmlNode& e, const char* name, bool fallback) {
    const std::optional<int> v = readIntAttribute(e, name);
    return v ? *v != 0 : fallback;
}

// "number != 0": a real compared with 0.
bool realFlag(const QMXmlNode& e, const char* name, bool fallback) {
    const std::optional<double> v = readRealAttribute(e, name);
    return v ? *v != 0.0 : fallback;
}

// A stored image inside the folder and within the side limit, or nothing.
std::optional<IntImage> loadStoredImage(const std::string& folder, const std::string& name) {
    if (!isPlainFileName(name)) return std::nullopt;
    IntImage image;
    if (!loadLayerImage(folder, name, image) || image.isEmpty()) return std::nullopt;
    if (image.getWidth() > projectlimits::kMaxSide || image.getHeight() > projectlimits::kMaxSide)
        return std::nullopt;
    return image;
}

std::string numberedFileName(const std::string& prefix, const std::string& suffix, int& counter) {
    std::string name = prefix + intText(counter) + suffix;
    ++counter;
    return name;
}

void writeTransformAttributes(QMXmlNode& e, const LayerTransform& t) {
    e.setAttribute("scalex", formatFixed6(t.scaleX));
    e.setAttribute("scaley", formatFixed6(t.scaleY));
    e.setAttribute("rotation", formatFixed6(t.rotation));
    e.setAttribute("offsetx", formatFixed6(t.offsetX));
    e.setAttribute("offsety", formatFixed6(t.offsetY));
}

void writeLayerState(QMXmlNode& e, const DocumentLayer& layer) {
    writeTransformAttributes(e, layer.getTransformAt(layer.currentFrame));
    e.setAttribute("visible", flag(layer.getVisibilityAt(layer.currentFrame)));
    if (layer.customPivot) {
        e.setAttribute("pivotx", formatFixed6(layer.pivot.x));
        e.setAttribute("pivoty", formatFixed6(layer.pivot.y));
    }
}

void readTransformAttributes(const QMXmlNode& e, LayerTransform& t) {
    if (const std::optional<float> r = floatAttribute(e, "rotation")) t.rotation = *r;
    t.offsetX = floatAttribute(e, "offsetx").value_or(0.0f);
    t.offsetY = floatAttribute(e, "offsety").value_or(0.0f);
    t.scaleX = floatAttribute(e, "scalex").value_or(1.0f);
    t.scaleY = floatAttribute(e, "scaley").value_or(1.0f);
    t.offsetZ = 0.0f;
    t.scaleZ = 1.0f;
}

void readLayerState(const QMXmlNode& e, DocumentLayer& layer) {
    LayerTransform t = layer.getTransformAt(layer.currentFrame);
    readTransformAttributes(e, t);
    layer.setTransformKey(t, layer.currentFrame);
    if (e.hasAttribute("visible"))
        layer.frames[layer.visibilityKeyAt(layer.currentFrame)].visible =
            intFlag(e, "visible", true);
    const std::optional<float> px = floatAttribute(e, "pivotx");
    const std::optional<float> py = floatAttribute(e, "pivoty");
    if (px && py) {
        layer.pivot = Point2f{*px, *py};
        layer.customPivot = true;
    }
}

// The image a bitmap cell stores: its full image, expanded in a copy so that the document's
// compacted cells stay small; for a template a transparent white image of that size.
std::optional<IntImage> storedImage(const FrameImageData& data, bool asTemplate) {
    std::unique_ptr<FrameImageData> copy = data.clone(true);
    auto* bitmap = dynamic_cast<FrameImageDataBitmap*>(copy.get());
    if (!bitmap) return std::nullopt;
    bitmap->expand();
    if (!bitmap->fullImage || bitmap->fullImage->isEmpty()) return std::nullopt;
    IntImage image = std::move(*bitmap->fullImage);
    if (asTemplate) image.fill(QMDoubleColor(1.0, 1.0, 1.0, 0.0));
    return image;
}

class ProjectWriter {
public:
    ProjectWriter(const std::string& folder, bool asTemplate)
        : folder_(folder), asTemplate_(asTemplate) {}

    // False when an image could not be stored.
    bool writeLayer(Document& document, DocumentLayer& layer, QMXmlNode& e) {
        e.name = "layer";
        e.setAttribute("name", layer.name.toStdString());
        e.setAttribute("path", document.getLayerPath(&layer).toStdString());
        e.setAttribute("collapsed", flag(layer.hasChildren() && layer.collapsed));
        e.setAttribute("parentmasked", flag(layer.parentMasked));
        e.setAttribute("fxtochildren", flag(layer.fxToChildren));
        e.setAttribute("opacity", formatFixed6(layer.opacity));
        e.setAttribute("reference", flag(layer.reference));
        // The flag as set, also where frame 0 cannot tween: a pixel layer has no use for it, but
        // its settings pasted onto a vector layer carry it, and it must survive a reload.
        e.setAttribute("tweening", flag(layer.tweening));
        const FrameImageData* first = layer.frames[0].image.get();
        e.setAttribute("blendmode", intText(layer.blendMode));
        writeLayerState(e, layer);

        // Only the first keyframe may be written as an `effect`: a later one at frame 0 would
        // read back as a second effect.
        for (ImageEffect* effect : layer.effects)
            for (std::size_t k = 0; k < effect->keyframes.size(); ++k)
                if (k == 0 || effect->keyframes[k].frame > 0)
                    writeEffect(effect, &e, k == 0 ? 0 : effect->keyframes[k].frame);

        const LayerKind kind = layer.getKind();
        // A layer whose first cell lost its data has no type of its own; it is kept as an
        // empty vector layer rather than ending the layer list when read.
        const bool bitmap = kind == LAYER_KIND_BITMAP;
        e.setAttribute("type", kind == LAYER_KIND_MASTER ? "master" : bitmap ? "bitmap" : "vector");
        std::string frame0File;
        if (bitmap) {
            std::optional<std::string> name = storeImage(*first);
            if (!name) return false;
            frame0File = *name;
            e.setAttribute("file", frame0File);
        }

        QMXmlNode& keys = e.children.emplace_back();
        keys.name = "keyframes";
        keys.setAttribute("perframeimages", flag(layer.perFrameImages));
        keys.children.reserve(std::size_t(layer.frames.count));
        for (int i = 0; i < layer.frames.count; ++i) {
            const LayerFrame& cell = layer.frames[i];
            QMXmlNode& f = keys.children.emplace_back();
            f.name = "frame";
            f.setAttribute("index", intText(i));
            if (cell.keyTransform) {
                f.setAttribute("keytransform", "1");
                writeTransformAttributes(f, cell.transform);
            }
            if (cell.keyVisibility) {
                f.setAttribute("keyvisibility", "1");
                f.setAttribute("visibility", flag(cell.visible));
            }
            if (!(layer.perFrameImages || cell.keyImage) || !cell.image) continue;
            if (cell.keyImage) f.setAttribute("keyimage", "1");
            if (auto* vector = dynamic_cast<const FrameImageDataVector*>(cell.image.get())) {
                QMXmlNode* bezier = f.addChild("bezierimage", "");
                writeShape(bezier, vector->shape);
            } else if (cell.image->getKind() == LAYER_KIND_BITMAP) {
                if (i == 0 && bitmap) {
                    f.setAttribute("imagefile", frame0File);
                } else {
                    std::optional<std::string> name = storeImage(*cell.image);
                    if (!name) return false;
                    f.setAttribute("imagefile", *name);
                }
            }
        }
        return true;
    }

    // Expands, compresses and writes every image the layers named. Each image is expanded
    // inside its own job and dropped when its file is written, so at most one full image per
    // worker is in memory; the names were fixed in file order, so the files and hence the
    // archive are the same whichever job finishes first. False when any image failed.
    bool storeImages(bool parallel) {
        std::vector<char> stored(pending_.size(), 0);
        auto store = [&](int i) {
            const PendingImage& job = pending_[std::size_t(i)];
            const std::optional<IntImage> image = storedImage(*job.data, asTemplate_);
            stored[std::size_t(i)] = image && saveLayerImage(folder_, job.name, *image);
        };
        if (parallel)
            parallelFor(int(pending_.size()), store);
        else
            for (int i = 0; i < int(pending_.size()); ++i) store(i);
        return std::find(stored.begin(), stored.end(), 0) == stored.end();
    }

private:
    struct PendingImage {
        const FrameImageData* data; // the document's, unchanged until storeImages
        std::string name;           // without the extension
    };

    // The name the image will have; storeImages writes it.
    std::optional<std::string> storeImage(const FrameImageData& data) {
        if (pending_.size() >= std::size_t(std::numeric_limits<int>::max())) return std::nullopt;
        pending_.push_back({&data, numberedFileName("image_", "", counter_)});
        return pending_.back().name + ".tsrz";
    }

    std::string folder_;
    bool asTemplate_;
    int counter_ = 0;
    std::vector<PendingImage> pending_;
};

} // namespace

bool Document::saveProject(const std::string& folder, const std::string& path, bool asTemplate) {
    return saveProject(folder, path, asTemplate, true);
}

bool Document::saveProject(const std::string& folder, const std::string& path, bool asTemplate,
                           bool parallel) {
    QMXmlNode root;
    QMXmlNode& document = root.children.emplace_back();
    document.name = "document";
    document.setAttribute("version", intText(version));

    QMXmlNode& info = document.children.emplace_back();
    info.name = "info";
    info.setAttribute("referenceposition", intText(referencePosition));
    info.setAttribute("colorprofileid", intText(colorProfileId));

    QMXmlNode& paletteNode = document.children.emplace_back();
    paletteNode.name = "palette";
    writeColorList(&paletteNode, "colors", QMArray<QMRGBColor>::fromStdVector(palette));

    QMXmlNode& dimensions = document.children.emplace_back();
    dimensions.name = "dimensions";
    dimensions.setAttribute("width", intText(canvasWidth));
    dimensions.setAttribute("height", intText(canvasHeight));
    dimensions.setAttribute("pixwidth", intText(pixelWidth));
    dimensions.setAttribute("pixheight", intText(pixelHeight));
    dimensions.setAttribute("framecount", intText(animation.frameCount));
    dimensions.setAttribute("frameduration", formatFixed6(1.0 / animation.framesPerSecond));
    dimensions.setAttribute("framespersecond", formatFixed6(animation.framesPerSecond));
    if (animation.customStartFrame >= 0)
        dimensions.setAttribute("customstartframe", intText(animation.customStartFrame));
    if (animation.customEndFrame >= 0)
        dimensions.setAttribute("customendframe", intText(animation.customEndFrame));
    dimensions.setAttribute("animationstyle", intText(animation.animationStyle));

    QMArray<DocumentLayer*> layers = flattenLayerList(master.children);
    layers.append(&master);
    document.children.reserve(document.children.size() + std::size_t(layers.count));
    ProjectWriter writer(folder, asTemplate);
    for (DocumentLayer* layer : layers) {
        const int current = layer->currentFrame;
        layer->setCurrentFrame(0);
        QMXmlNode& e = document.children.emplace_back();
        const bool written = writer.writeLayer(*this, *layer, e);
        layer->setCurrentFrame(current);
        if (!written) return false;
    }
    if (!writer.storeImages(parallel)) return false;

    if (!root.writeFile(folder + kDocumentFile)) return false;
    return FolderArchive::pack(QMString(folder.c_str()), QMString(path.c_str()));
}

namespace {

using BitmapData = std::shared_ptr<FrameImageDataBitmap>;

// A stored image as the reader keeps it: decoded and compacted, or null when it cannot be read.
BitmapData loadStoredBitmap(const std::string& folder, const std::string& name) {
    std::optional<IntImage> image = loadStoredImage(folder, name);
    if (!image) return nullptr;
    auto data = std::make_shared<FrameImageDataBitmap>();
    data->fullImage = std::make_unique<IntImage>(std::move(*image));
    data->compact(); // finds the bounds too
    return data;
}

// The images a project names, decoded and compacted in parallel ahead of the reader, which
// then takes each by the element that names it. The reader's limits are applied here too, so a
// file cannot make this decode more than the reader could keep; an element not prepared here is
// decoded by the reader itself.
class PreparedImages {
public:
    PreparedImages(const QMXmlNode& document, const std::string& folder) {
        std::int64_t bitmapLayers = 0;
        for (const QMXmlNode& layer : document.children) {
            if (layer.name != "layer") continue;
            const std::string type = layer.getAttribute("type", "");
            if (type == "master" || type == "vector") continue;
            if (type != "bitmap" || ++bitmapLayers > projectlimits::kMaxLayers) break;
            add(layer, "file");
            const QMXmlNode* keys = layer.findChild("keyframes");
            if (!keys) continue;
            int frames = 1;
            for (std::size_t l = 1; l < keys->children.size(); ++l) {
                const QMXmlNode& f = keys->children[l];
                if (f.name != "frame" || !f.hasAttribute("imagefile")) continue;
                if (++frames > projectlimits::kMaxFrames) break;
                add(f, "imagefile");
            }
        }
        parallelFor(int(jobs_.size()), [&](int i) {
            Job& job = jobs_[std::size_t(i)];
            job.data = loadStoredBitmap(folder, job.element->getAttribute(job.attribute, ""));
        });
        for (std::size_t i = 0; i < jobs_.size(); ++i) index_.emplace(jobs_[i].element, i);
    }

    // The prepared image of the element (null when it could not be read), handed over once;
    // nothing when the element was not prepared.
    std::optional<BitmapData> take(const QMXmlNode& element) {
        const auto found = index_.find(&element);
        if (found == index_.end()) return std::nullopt;
        BitmapData data = std::move(jobs_[found->second].data);
        index_.erase(found);
        return data;
    }

private:
    struct Job {
        const QMXmlNode* element;
        const char* attribute;
        BitmapData data;
    };

    void add(const QMXmlNode& element, const char* attribute) {
        if (jobs_.size() < std::size_t(std::numeric_limits<int>::max()))
            jobs_.push_back({&element, attribute, nullptr});
    }

    std::vector<Job> jobs_;
    std::unordered_map<const QMXmlNode*, std::size_t> index_;
};

class ProjectReader {
public:
    ProjectReader(Document& document, const std::string& folder, PreparedImages* prepared)
        : doc_(document), folder_(folder), prepared_(prepared) {}

    // False when the layer list must end here.
    bool readLayer(const QMXmlNode& e) {
        const std::string type = e.getAttribute("type", "");
        DocumentLayer* layer = nullptr;
        if (type == "master") {
            layer = &doc_.master;
            layer->clearEffects();
        } else {
            if (type != "vector" && type != "bitmap") return false;
            if (layerCount_ >= projectlimits::kMaxLayers) return false;
            const QMString name(e.getAttribute("name", "").c_str());
            const QMString path(e.getAttribute("path", "").c_str());
            std::unique_ptr<DocumentLayer> created;
            if (type == "vector") {
                created =
                    std::make_unique<DocumentLayer>(std::make_shared<FrameImageDataVector>(), name);
            } else {
                BitmapData image = bitmapOf(e, "file");
                if (!image) return false;
                created = std::make_unique<DocumentLayer>(std::move(image), name);
                created->compactImages();
            }
            readLayerState(e, *created);
            created->collapsed = intFlag(e, "collapsed", false);
            created->parentMasked = intFlag(e, "parentmasked", false);
            created->fxToChildren = intFlag(e, "fxtochildren", true);
            if (const std::optional<float> o = floatAttribute(e, "opacity"))
                created->setOpacity(*o);
            created->reference = intFlag(e, "reference", false);
            created->tweening = intFlag(e, "tweening", false);
            const int blend = readIntAttribute(e, "blendmode").value_or(0);
            created->blendMode = blend < 0 ? 0 : blend > 11 ? 11 : blend;
            // A path deeper than the tree may grow is skipped with its layer; so are layers
            // below it, whose paths are deeper still.
            if (parseLayerPath(path).count - 1 > projectlimits::kMaxTreeDepth) return true;
            layer = created.release();
            doc_.addLayerAtPath(layer, path);
            ++layerCount_;
        }
        readFrames(e, *layer);
        readEffects(e, *layer);
        return true;
    }

    std::int64_t layerCount() const { return layerCount_; }
    bool incomplete = false;

private:
    void readFrames(const QMXmlNode& e, DocumentLayer& layer) {
        const QMXmlNode* keys = e.findChild("keyframes");
        if (!keys) return;
        QMArray<LayerFrame> copy = layer.frames;
        const bool perFrame = realFlag(*keys, "perframeimages", false);
        const bool bitmap = layer.getKind() == LAYER_KIND_BITMAP;
        const bool vector = layer.getKind() == LAYER_KIND_VECTOR;
        for (std::size_t l = 0; l < keys->children.size(); ++l) {
            const QMXmlNode& f = keys->children[l];
            if (f.name != "frame") continue;
            const std::optional<int> index = readIntAttribute(f, "index");
            if (!index) continue;
            if (l >= 1 &&
                (*index < 0 || *index > copy.count || copy.count >= projectlimits::kMaxFrames))
                continue;
            LayerFrame cell;
            if (realFlag(f, "keytransform", false)) {
                cell.keyTransform = true;
                readTransformAttributes(f, cell.transform);
            }
            if (realFlag(f, "keyvisibility", false)) {
                cell.keyVisibility = true;
                cell.visible = realFlag(f, "visibility", true);
            }
            cell.keyImage = realFlag(f, "keyimage", false);
            if (l >= 1 && bitmap && f.hasAttribute("imagefile")) {
                if (BitmapData image = bitmapOf(f, "imagefile"))
                    cell.image = std::move(image);
                else
                    incomplete = true;
            }
            const QMXmlNode* bezier = f.findChild("bezierimage");
            if (bezier && vector) readBezierImage(*bezier, layer, l == 0 ? &copy[0] : &cell);
            if (l >= 1) copy.insertAt(*index, cell);
        }
        if (copy.count > 0) layer.setFrames(copy, false, perFrame);
    }

    void readBezierImage(const QMXmlNode& bezier, DocumentLayer& layer, LayerFrame* cell) {
        const std::vector<VectorShape> shapes = readShapes(bezier);
        FrameImageDataVector* target = dynamic_cast<FrameImageDataVector*>(cell->image.get());
        if (!target) {
            auto created = std::make_shared<FrameImageDataVector>();
            target = created.get();
            cell->image = std::move(created);
        }
        // No shape is an empty vector frame: it keeps its flags, as a new vector layer has.
        if (shapes.size() == 1) target->setShape(shapes[0]);
        if (shapes.size() <= 1) return;
        // Older files kept several shapes in one frame: each becomes a child layer.
        layer.fxToChildren = true;
        const int depth = doc_.master.indexPathOf(&layer).count;
        if (depth >= projectlimits::kMaxTreeDepth) return;
        for (std::size_t n = shapes.size(); n-- > 0;) {
            if (layerCount_ >= projectlimits::kMaxLayers) {
                incomplete = true;
                return;
            }
            auto* child = new DocumentLayer(std::make_shared<FrameImageDataVector>(shapes[n]),
                                            QMString(("Shape " + intText(int(n))).c_str()));
            child->setTransformKey(layer.getTransformAt(layer.currentFrame), child->currentFrame);
            layer.insertChild(child, -1);
            ++layerCount_;
        }
    }

    void readEffects(const QMXmlNode& e, DocumentLayer& layer) {
        ImageEffect* last = nullptr;
        for (const QMXmlNode& child : e.children) {
            if (child.name == "effectkeyframe" && last) {
                std::unique_ptr<ImageEffect> keyframe(readEffect(child, folder_));
                const std::optional<int> frame = readIntAttribute(child, "keyframe");
                if (keyframe && frame) mergeEffectKeyframe(*last, *keyframe, *frame);
            } else if (child.name == "effect") {
                if (ImageEffect* effect = readEffect(child, folder_)) {
                    layer.insertEffect(effect, -1);
                    last = effect;
                }
            }
        }
    }

    BitmapData bitmapOf(const QMXmlNode& e, const char* attribute) {
        if (prepared_)
            if (std::optional<BitmapData> data = prepared_->take(e)) return std::move(*data);
        return loadStoredBitmap(folder_, e.getAttribute(attribute, ""));
    }

    Document& doc_;
    std::string folder_;
    PreparedImages* prepared_; // null: every image is decoded when the reader reaches it
    std::int64_t layerCount_ = 0;
};

// The folder to unpack into: the caller's when it is empty, else a new one inside it, so that
// no file left there can be read as part of the project. Ends with '/'; nothing on failure.
std::optional<std::string> unpackFolder(const std::string& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (std::filesystem::is_empty(folder, error) && !error) return folder;
    std::string pattern = folder + "unpack-XXXXXX";
    if (!::mkdtemp(pattern.data())) return std::nullopt;
    return pattern + "/";
}

// Applies dimensions; false when the sizes are missing, below 1 or over the limits.
struct Dimensions {
    int width = 0, height = 0, pixelWidth = 0, pixelHeight = 0;
    std::optional<float> fps;
    std::optional<double> duration;
    int customStart = -1, customEnd = -1;
    std::optional<int> style;
};

std::optional<Dimensions> readDimensions(const QMXmlNode* e) {
    if (!e) return std::nullopt;
    Dimensions d;
    const std::optional<int> w = readIntAttribute(*e, "width");
    const std::optional<int> h = readIntAttribute(*e, "height");
    const std::optional<int> pw = readIntAttribute(*e, "pixwidth");
    const std::optional<int> ph = readIntAttribute(*e, "pixheight");
    if (!w || !h || !pw || !ph) return std::nullopt;
    if (!projectlimits::sizeAllowed(*w, *h) || !projectlimits::sizeAllowed(*pw, *ph))
        return std::nullopt;
    d.width = *w;
    d.height = *h;
    d.pixelWidth = *pw;
    d.pixelHeight = *ph;
    if (const std::optional<double> fps = readRealAttribute(*e, "framespersecond")) {
        d.fps = float(checked::clamp(*fps, 0.01, 1000.0));
    } else if (const std::optional<double> duration = readRealAttribute(*e, "frameduration")) {
        // A duration of 0 gives no rate; the default rate stands in.
        d.fps = *duration == 0.0 ? 4.0f : float(checked::clamp(1.0 / *duration, 0.01, 1000.0));
    } else if (const std::optional<double> total = readRealAttribute(*e, "duration")) {
        d.duration = *total;
    }
    auto frameIndex = [](std::optional<int> v) {
        if (!v || *v < 0) return -1;
        return *v < projectlimits::kMaxFrames ? *v : projectlimits::kMaxFrames - 1;
    };
    d.customStart = frameIndex(readIntAttribute(*e, "customstartframe"));
    d.customEnd = frameIndex(readIntAttribute(*e, "customendframe"));
    d.style = readIntAttribute(*e, "animationstyle");
    return d;
}

} // namespace

int Document::loadProject(const std::string& folder, const std::string& path) {
    return loadProject(folder, path, true);
}

int Document::loadProject(const std::string& callerFolder, const std::string& path, bool parallel) {
    clearCachedComposite();
    loadIncomplete = false;
    const std::optional<std::string> unpacked = unpackFolder(callerFolder);
    if (!unpacked) return 0;
    const std::string& folder = *unpacked;
    const bool whole =
        FolderArchive::unpack(QMString(path.c_str()), QMString(folder.c_str()), parallel);
    QMXmlNode root;
    if (!root.readFile(folder + kDocumentFile)) return 0;
    const QMXmlNode* document = root.findChild("document");
    if (!document) return 0;
    // Whatever the damaged archive still gave is read; the document is then partial.
    if (!whole) loadIncomplete = true;
    const int fileVersion = readIntAttribute(*document, "version").value_or(0);
    const int result = fileVersion > kDocumentVersion ? 2 : 1;

    // Missing, empty or oversized sizes refuse the whole file before anything is changed.
    const std::optional<Dimensions> dims = readDimensions(document->findChild("dimensions"));
    if (!dims) return 0;

    if (const QMXmlNode* info = document->findChild("info")) {
        if (const std::optional<int> r = readIntAttribute(*info, "referenceposition"))
            referencePosition = *r < 0 ? -1 : 1;
        if (const std::optional<int> c = readIntAttribute(*info, "colorprofileid"))
            colorProfileId = *c;
    }
    canvasWidth = dims->width;
    canvasHeight = dims->height;
    pixelWidth = dims->pixelWidth;
    pixelHeight = dims->pixelHeight;
    if (dims->fps) setFramesPerSecond(*dims->fps);
    animation.customStartFrame = dims->customStart;
    animation.customEndFrame = dims->customEnd;
    if (dims->style) animation.animationStyle = *dims->style;

    int animateStyle = -1;
    if (const QMXmlNode* legacy = document->findChild("animation"))
        animateStyle = readIntAttribute(*legacy, "animatestyle").value_or(-1);

    if (const QMXmlNode* paletteNode = document->findChild("palette")) {
        for (const QMXmlNode& child : paletteNode->children) {
            if (child.getAttribute("name", "") != "colors") continue;
            palette = readColorList(child).toStdVector();
            break;
        }
    }

    std::optional<PreparedImages> prepared;
    if (parallel) prepared.emplace(*document, folder);
    ProjectReader reader(*this, folder, prepared ? &*prepared : nullptr);
    for (const QMXmlNode& child : document->children) {
        if (child.name != "layer") continue;
        if (!reader.readLayer(child)) {
            loadIncomplete = true;
            break;
        }
    }
    if (reader.incomplete) loadIncomplete = true;

    int legacyFrame = 0;
    for (const QMXmlNode& child : document->children) {
        if (child.name != "frame") continue;
        if (legacyFrame >= projectlimits::kMaxFrames) {
            loadIncomplete = true;
            break;
        }
        const int g = legacyFrame++;
        if (animation.frameCount < g + 1) animation.insertFrameInLayers(g, collectLayers(true));
        for (const QMXmlNode& state : child.children) {
            if (state.name != "layerstate") continue;
            DocumentLayer* layer = findLayer(QMString(state.getAttribute("path", "").c_str()));
            if (!layer) continue;
            layer->setCurrentFrame(g);
            if (animateStyle == 0 || animateStyle == 2) layer->setKey(KEY_TRANSFORM, true, g, true);
            if (animateStyle == 1 || animateStyle == 2)
                layer->setKey(KEY_VISIBILITY, true, g, true);
            readLayerState(state, *layer);
        }
    }

    const QMArray<DocumentLayer*> all = collectLayers(true);
    int longest = 1;
    for (const DocumentLayer* layer : all) longest = std::max(longest, layer->frames.count);
    if (std::int64_t(longest) * all.count > kMaxCells) return 0;
    equalizeFrameCounts();
    if (dims->duration && *dims->duration > 0.0)
        setFramesPerSecond(
            float(checked::clamp(animation.frameCount / *dims->duration, 0.01, 1000.0)));
    animation.equalizeFrameCounts(DocumentLayer::collectTree(&master));
    setCurrentFrame(0);
    setCurrentLayer(&master);
    return result;
}
