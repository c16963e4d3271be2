// The canonical document dump and the test document builder's helpers.
#include "support/documentdump.h"

#include "core/document.h"
#include "core/frameimagedata.h"
#include "core/frameimagedatavector.h"
#include "std_core/data/numbertext.h"
#include "std_core/graphics/intimage.h"

#include <charconv>
#include <cstdint>
#include <sstream>
#include <vector>

namespace {

// Without a precision argument, to_chars writes the shortest text that reads back to the same
// double, whatever the locale. It adds no terminator, so the string is cut at result.ptr.
std::string real(double v, const DumpOptions& options) {
    if (!options.exactReals) return formatFixed6(v);
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), v);
    return std::string(buffer, result.ptr);
}

// Kept apart from real() because widening changes the shortest text: 0.1f prints as "0.1" here but
// would print as "0.10000000149011612" as a double.
std::string realF(float v, const DumpOptions& options) {
    if (!options.exactReals) return formatFixed6(v);
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), v);
    return std::string(buffer, result.ptr);
}

std::string point(Point3f p, const DumpOptions& o) {
    return "(" + realF(p.x, o) + " " + realF(p.y, o) + " " + realF(p.z, o) + ")";
}

// A running 64-bit hash over bytes. Each byte is xored in before the multiplication, so the order
// of the input matters, and overflow simply wraps. With nothing added, value stays at its starting
// constant.
struct Hash {
    std::uint64_t value = 1469598103934665603ull;
    void add(const void* bytes, std::size_t n) {
        const auto* p = static_cast<const unsigned char*>(bytes);
        for (std::size_t i = 0; i < n; ++i) value = (value ^ p[i]) * 1099511628211ull;
    }
    // Hashes the object's raw memory, so pass only types without padding or pointers. The result
    // depends on type sizes and byte order, so compare hashes within one build rather than storing
    // them.
    template <typename T> void add(const T& v) { add(&v, sizeof(v)); }
};

// Fills the digits from the right, four bits at a time, and always gives 16 of them: 255 becomes
// fourteen zeros followed by "ff".
std::string hex(std::uint64_t v) {
    static const char digits[] = "0123456789abcdef";
    std::string s(16, '0');
    for (int i = 15; i >= 0; --i, v >>= 4) s[std::size_t(i)] = digits[v & 15];
    return s;
}

// The pixels a bitmap stands for, full size, whether it is compacted or not.
std::uint64_t bitmapHash(const FrameImageDataBitmap& data) {
    Hash h;
    // The full image wins when both forms are present. With neither, the bare starting value is
    // returned, without any size mixed in.
    const IntImage* image = data.fullImage ? data.fullImage.get() : data.compactedImage.get();
    if (!image) return h.value;
    const bool compacted = !data.fullImage;
    const int width = compacted ? data.fullWidth : image->getWidth();
    const int height = compacted ? data.fullHeight : image->getHeight();
    // The origin places the compacted image inside the full one. With origin (10, 5), full pixel
    // (12, 6) reads compacted pixel (2, 1), while (9, 5) gives sx = -1 and counts as transparent
    // black.
    const int ox = compacted ? data.originX : 0;
    const int oy = compacted ? data.originY : 0;
    // The size goes in first, so that blank images of 2 x 3 and 3 x 2, whose pixel data is
    // identical, feed the hash differently.
    h.add(width);
    h.add(height);
    std::uint16_t p[4];
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int sx = x - ox, sy = y - oy;
            if (sx >= 0 && sy >= 0 && sx < image->getWidth() && sy < image->getHeight()) {
                image->getPixel16(sx, sy, p);
            } else {
                p[0] = p[1] = p[2] = p[3] = 0;
            }
            // Transparent pixels are the same whatever colour they carry.
            if (p[3] == 0) p[0] = p[1] = p[2] = 0;
            h.add(p, sizeof(p));
        }
    }
    return h.value;
}

std::uint64_t shapeHash(const VectorShape& shape) {
    Hash h;
    // Counts go in ahead of their elements so that the grouping matters: curves of 2 and 3 nodes
    // differ from curves of 3 and 2 even when the nodes are the same.
    h.add(shape.curves.size());
    for (const Curve& curve : shape.curves) {
        h.add(curve.nodes.size());
        h.add(curve.isclosed);
        for (const CurveNode& n : curve.nodes) {
            // Gathering the coordinates in a plain array keeps any padding of the node type out of
            // the hash. The comparison is by bits, whatever exactReals says, so 0.0 and -0.0 count
            // as different.
            const float values[6] = {n.pos.x,      n.pos.y,       n.inhandle.x,
                                     n.inhandle.y, n.outhandle.x, n.outhandle.y};
            h.add(values, sizeof(values));
            h.add(n.continuity);
        }
    }
    h.add(shape.isfilled);
    h.add(shape.hasstroke);
    h.add(shape.strokewidth);
    h.add(shape.opacity);
    h.add(shape.miterLimit);
    h.add(shape.fillRule);
    const double colors[8] = {shape.strokecolor.r, shape.strokecolor.g, shape.strokecolor.b,
                              shape.strokecolor.a, shape.fillcolor.r,   shape.fillcolor.g,
                              shape.fillcolor.b,   shape.fillcolor.a};
    h.add(colors, sizeof(colors));
    return h.value;
}

// Writes key:type=value. The type picks the getter, and a type without a case leaves the value
// empty.
std::string parameterText(const QMParameter& p, const DumpOptions& o) {
    std::ostringstream s;
    s << p.key << ":" << p.myType << "=";
    switch (p.myType) {
    case QMParameter::TYPE_BOOL:
        s << (p.getBool() ? "true" : "false");
        break;
    case QMParameter::TYPE_INT:
        s << p.getInt();
        break;
    case QMParameter::TYPE_DOUBLE:
        s << real(p.getDouble(), o);
        break;
    case QMParameter::TYPE_STRING:
        s << '"' << p.getString() << '"';
        break;
    case QMParameter::TYPE_COLOR: {
        const QMDoubleColor& c = p.getColor();
        s << real(c.r, o) << "," << real(c.g, o) << "," << real(c.b, o) << "," << real(c.a, o);
        break;
    }
    case QMParameter::TYPE_COLOR_LIST:
        for (const QMDoubleColor& c : p.getColorList().colors)
            s << "[" << real(c.r, o) << "," << real(c.g, o) << "," << real(c.b, o) << ","
              << real(c.a, o) << "]";
        break;
    case QMParameter::TYPE_CHOICE:
        s << p.getChoiceIndex();
        break;
    case QMParameter::TYPE_POINT_2D:
        s << realF(p.getPoint2D().x, o) << "," << realF(p.getPoint2D().y, o);
        break;
    case QMParameter::TYPE_IMAGE: {
        const IntImage& image = p.getImage();
        Hash h;
        // This hashes the stored bytes as they are, unlike bitmapHash, so colour hidden under
        // transparent pixels does count. An empty image adds nothing and shows the starting value.
        if (!image.isEmpty()) h.add(image.getData(), image.getByteCount());
        s << image.getWidth() << "x" << image.getHeight() << "#" << hex(h.value);
        break;
    }
    default:
        break;
    }
    return s.str();
}

} // namespace

// Null is a normal input: a cell without data of its own prints "none".
std::string dumpFrameData(const FrameImageData* data, const DumpOptions& o) {
    if (!data) return "none";
    std::ostringstream s;
    s << "kind " << data->getKind() << " area " << point(data->getAreaMin(), o) << "-"
      << point(data->getAreaMax(), o) << " centre " << point(data->getCentre(), o);
    // The content bounds are read only when there is content; otherwise a fixed phrase takes their
    // place.
    if (data->hasContent())
        s << " content " << point(data->getContentMin(), o) << "-"
          << point(data->getContentMax(), o);
    else
        s << " no content";
    // The common fields come first, then a hash for the bitmap or vector kind. Data of any other
    // kind ends after its bounds.
    if (const auto* bitmap = dynamic_cast<const FrameImageDataBitmap*>(data))
        s << " pixels #" << hex(bitmapHash(*bitmap));
    if (const auto* vector = dynamic_cast<const FrameImageDataVector*>(data))
        s << " shape #" << hex(shapeHash(vector->shape));
    return s.str();
}

// Writes the document's settings, the animation and the palette, then one block per layer with its
// cells and effects. Every field has a fixed place and label, so two dumps can be compared as
// plain strings and the first difference points at the field.
std::string dumpDocument(const Document& d, const DumpOptions& o) {
    std::ostringstream s;
    s << "document canvas " << d.canvasWidth << "x" << d.canvasHeight << " pixel " << d.pixelWidth
      << "x" << d.pixelHeight << " preview " << d.pixelPreview << " version " << d.version
      << " reference " << d.referencePosition << " profile " << d.colorProfileId << "\n";
    const DocumentAnimation& a = d.animation;
    s << "animation frames " << a.frameCount << " current " << a.currentFrame << " fps "
      << realF(a.framesPerSecond, o) << " style " << a.animationStyle << " pingpong "
      << a.pingPongDirection << "/" << a.pingPongState << " custom " << a.customStartFrame << ".."
      << a.customEndFrame << "\n";
    s << "palette";
    for (const QMRGBColor& c : d.palette)
        s << " (" << realF(c.r, o) << " " << realF(c.g, o) << " " << realF(c.b, o) << " "
          << realF(c.a, o) << ")";
    s << "\n";
    // The current layer may be null, which prints as "(none)" without asking for a path.
    if (o.includeEditState) {
        s << "undo " << d.undoStack.undoList.count << "/" << d.undoStack.redoList.count
          << " counter " << d.undoStack.changeCounter << (d.modifiedWithoutUndo ? " modified" : "")
          << " current layer "
          << (d.currentLayer ? d.getLayerPath(d.currentLayer).c_str() : "(none)") << "\n";
    }

    // Pre-order with the path of each layer, iteratively.
    struct Item {
        const DocumentLayer* layer;
        std::string path;
        int depth;
    };
    std::vector<Item> pending{{&d.master, kLayerRootKeyword, 0}};
    while (!pending.empty()) {
        // Copied rather than referenced, because pop_back destroys the element and the pushes
        // below may reallocate the vector.
        const Item item = pending.back();
        pending.pop_back();
        const DocumentLayer& l = *item.layer;
        const std::string indent(std::size_t(item.depth) * 2, ' ');
        s << indent << "layer [" << item.path << "] \"" << l.name.c_str() << "\" kind "
          << l.getKind() << " children " << l.children.count << " current " << l.currentFrame
          << " perFrame " << l.perFrameImages << " collapsed " << l.collapsed << " masked "
          << l.parentMasked << " fxToChildren " << l.fxToChildren << " reference " << l.reference
          << " tweening " << l.tweening << " opacity " << realF(l.opacity, o) << " blend "
          << l.blendMode << " customPivot " << l.customPivot << " pivot " << realF(l.pivot.x, o)
          << "," << realF(l.pivot.y, o) << "\n";
        for (int i = 0; i < l.frames.count; ++i) {
            const LayerFrame& c = l.frames[i];
            const LayerTransform& t = c.transform;
            // The three key flags keep fixed positions, so a cell that is a key for transform and
            // image but not visibility shows "T-I".
            s << indent << "  cell " << i << " keys " << (c.keyTransform ? "T" : "-")
              << (c.keyVisibility ? "V" : "-") << (c.keyImage ? "I" : "-") << " visible "
              << c.visible << " transform " << realF(t.offsetX, o) << "," << realF(t.offsetY, o)
              << "," << realF(t.offsetZ, o) << " rot " << realF(t.rotation, o) << " scale "
              << realF(t.scaleX, o) << "," << realF(t.scaleY, o) << "," << realF(t.scaleZ, o)
              << " data " << dumpFrameData(c.image.get(), o) << "\n";
        }
        for (int e = 0; e < l.effects.count; ++e) {
            const ImageEffect& effect = *l.effects[e];
            s << indent << "  effect " << e << " \"" << effect.getName() << "\" type "
              << effect.getType() << " version " << effect.getVersion() << "\n";
            for (const EffectKeyframe& k : effect.keyframes) {
                s << indent << "    keyframe " << k.frame << " enabled " << k.enabled;
                for (const QMParameter& p : k.params) s << " " << parameterText(p, o);
                s << "\n";
            }
        }
        // The root is recognised by address, since its path is a keyword and not an index.
        const bool root = item.layer == &d.master;
        // Children are pushed last to first because the stack pops from the end: with three
        // children the pushes are 2, 1, 0, and child 0 with its whole subtree is written before
        // child 1.
        for (int i = l.children.count - 1; i >= 0; --i) {
            // Paths of top-level layers leave out the root keyword: the third one is "2", and its
            // first child is "2 0".
            const std::string childPath =
                root ? std::to_string(i) : item.path + " " + std::to_string(i);
            pending.push_back({l.children[i], childPath, item.depth + 1});
        }
    }
    return s.str();
}
