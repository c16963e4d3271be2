// The effect, value, colour-list and shape elements of project and preset files. Every number
// read here comes from a file: it is parsed without the locale, non-finite reals count as absent
// and values are held to the bounds the parameters declare.
#include "core/effectelements.h"

#include "core/imageeffect/effectregistry.h"
#include "core/imageeffect/imageeffect.h"
#include "core/imageeffect/imageeffectparticles.h"
#include "core/imageeffect/imageeffectrestrictpalettelegacy.h"
#include "core/imageeffect/imageeffecttext.h"
#include "core/layerimagefile.h"
#include "core/projectlimits.h"
#include "std_core/data/base64.h"
#include "std_core/data/checked.h"
#include "std_core/data/files.h"
#include "std_core/data/numbertext.h"
#include "std_core/data/qmassert.h"
#include "std_core/data/qmstring.h"
#include "std_core/data/qmxmlnode.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {

std::string intText(int value) {
    return std::to_string(value);
}

// Each limit acts only if its flag is set, and the maximum is tested last, so it wins should the
// two ever contradict each other. With limits 0 to 10 a value of 14 becomes 10; with hasMax false
// it stays 14.
int clampInt(int v, const IntWithLimits& limits) {
    if (limits.hasMin && v < limits.min) v = limits.min;
    if (limits.hasMax && v > limits.max) v = limits.max;
    return v;
}

double clampDouble(double v, const DoubleWithLimits& limits) {
    if (limits.hasMin && v < limits.min) v = limits.min;
    if (limits.hasMax && v > limits.max) v = limits.max;
    return v;
}

// The text effect keeps plain members; files store them under fixed names in this order.
void writeTextSettings(const ImageEffectText& text, QMXmlNode* parent) {
    // The colour goes out as a one-entry list on the 0 to 255 scale. Its alpha is a constant 255
    // because the text's transparency travels separately in the opacity element, and
    // readTextSettings likewise sets alpha to 1.
    QMArray<QMRGBColor> color;
    color.append(QMRGBColor(float(text.color.r * 255.0), float(text.color.g * 255.0),
                            float(text.color.b * 255.0), 255.0f));
    writeColorList(parent, "color", color);
    writeFloatValue(parent, "fontSize", text.fontSize);
    writeFloatValue(parent, "lineHeight", text.lineHeight);
    writeFloatValue(parent, "opacity", text.opacity);
    writeFloatValue(parent, "alignment", text.alignment);
    writeStringValue(parent, "displayText", text.getDisplayText());
    writeStringValue(parent, "fontName", text.getFontName());
    writeBooleanValue(parent, "antiAliasing", text.antiAliasing);
}

// Elements are matched by name, so their order does not matter, unknown names are skipped and the
// last of two duplicates wins. A setting with no element keeps the value the effect was
// constructed with.
void readTextSettings(ImageEffectText& text, const QMXmlNode& element) {
    for (const QMXmlNode& child : element.children) {
        const std::string name = child.getAttribute("name", "");
        if (name == "color") {
            const QMArray<QMRGBColor> colors = readColorList(child);
            // An element of another kind reads as an empty list, so this test keeps the current
            // colour in that case and also guards the access to entry 0.
            if (colors.count > 0)
                text.color = QMDoubleColor(colors[0].r / 255.0, colors[0].g / 255.0,
                                           colors[0].b / 255.0, 1.0);
        } else if (name == "fontSize") {
            text.fontSize = float(readFloatValue(child, text.fontSize));
        } else if (name == "lineHeight") {
            text.lineHeight = float(readFloatValue(child, text.lineHeight));
        } else if (name == "opacity") {
            text.opacity = float(checked::clamp(readFloatValue(child, text.opacity), 0.0, 1.0));
        } else if (name == "alignment") {
            const int a = checked::truncToInt(readFloatValue(child, text.alignment));
            // Alignment is held to 0 through 8: a stored 12 becomes 8 and a stored -3 becomes 0.
            text.alignment = a < 0 ? 0 : a > 8 ? 8 : a;
        } else if (name == "displayText") {
            text.setDisplayText(readStringValue(child));
        } else if (name == "fontName") {
            text.setFontByName(readStringValue(child));
        } else if (name == "antiAliasing") {
            text.antiAliasing = readBooleanValue(child, text.antiAliasing);
        }
    }
}

// The particle settings in the order files store them.
struct ParticleReal {
    const char* name;
    // A pointer to member ties the file's name to the field it fills. The writer and the reader
    // loop over the same tables, so a new entry is both saved and loaded without further code.
    float ParticleSettings::*member;
};
// The reals are split into two tables because the integers sit between them in the file;
// writeParticleSettings emits this table, then kParticleInts, then kParticleLife. Moving an entry
// changes the order of the saved elements but not how they load, since loading goes by name.
const ParticleReal kParticleMotion[] = {
    {"pDirectionRange", &ParticleSettings::pDirectionRange},
    {"pSpeed", &ParticleSettings::pSpeed},
    {"pSpeedRange", &ParticleSettings::pSpeedRange},
    {"pScaleStartRange", &ParticleSettings::pScaleStartRange},
    {"pScaleSpeed", &ParticleSettings::pScaleSpeed},
    {"pScaleSpeedRange", &ParticleSettings::pScaleSpeedRange},
    {"pRotationStartRange", &ParticleSettings::pRotationStartRange},
    {"pRotationSpeed", &ParticleSettings::pRotationSpeed},
    {"pRotationSpeedRange", &ParticleSettings::pRotationSpeedRange},
};
struct ParticleInt {
    const char* name;
    int ParticleSettings::*member;
    // The inclusive range that a loaded value is forced into; the writer does not consult it.
    int min;
    int max;
};
// The seed takes the full int range. Its minimum is spelled as a subtraction because 2147483648
// does not fit an int, so negating that literal would give a wider type.
const ParticleInt kParticleInts[] = {
    {"pNumParticles", &ParticleSettings::pNumParticles, 0, 2147483647},
    {"pRandomSeed", &ParticleSettings::pRandomSeed, -2147483647 - 1, 2147483647},
    {"pParticleType", &ParticleSettings::pParticleType, ParticleSettings::PARTICLES_FIELD,
     ParticleSettings::PARTICLES_BURST},
};
const ParticleReal kParticleLife[] = {
    {"pLifetime", &ParticleSettings::pLifetime},
    {"pStartTime", &ParticleSettings::pStartTime},
    {"pEmitterRandomness", &ParticleSettings::pEmitterRandomness},
    {"pWobbleWidth", &ParticleSettings::pWobbleWidth},
    {"pWobbleSpeed", &ParticleSettings::pWobbleSpeed},
    {"pWobbleRandomness", &ParticleSettings::pWobbleRandomness},
    {"pFlickerOnTime", &ParticleSettings::pFlickerOnTime},
    {"pFlickerOffTime", &ParticleSettings::pFlickerOffTime},
    {"pFlickerRandomness", &ParticleSettings::pFlickerRandomness},
    {"pOpacitySpeed", &ParticleSettings::pOpacitySpeed},
    {"pOpacityStartAmt", &ParticleSettings::pOpacityStartAmt},
    {"pOpacityStartAmtRange", &ParticleSettings::pOpacityStartAmtRange},
    {"pOpacityDelayTime", &ParticleSettings::pOpacityDelayTime},
    {"pOpacityDelayRange", &ParticleSettings::pOpacityDelayRange},
};

// The integers are also written as "float" elements, which is the kind readParticleSettings
// expects when it reads them back through readFloatValue. A double holds every 32-bit integer
// exactly, so nothing is lost in the conversion.
void writeParticleSettings(const ParticleSettings& s, QMXmlNode* parent) {
    writePoint2dValue(parent, "pDirection", s.pDirection.x, s.pDirection.y);
    for (const ParticleReal& r : kParticleMotion) writeFloatValue(parent, r.name, s.*r.member);
    for (const ParticleInt& i : kParticleInts) writeFloatValue(parent, i.name, s.*i.member);
    for (const ParticleReal& r : kParticleLife) writeFloatValue(parent, r.name, s.*r.member);
}

// A float a real from the file may become: a non-finite or out-of-range one keeps the old value.
float fileFloat(double v, float old) {
    // The limit lies a little below the largest float, about 3.4e38, so the narrowing cannot
    // produce infinity. A stored 1e39 therefore leaves the old value in place.
    return std::isfinite(v) && std::fabs(v) <= 3.0e38 ? float(v) : old;
}

void readParticleSettings(ParticleSettings& s, const QMXmlNode& element) {
    for (const QMXmlNode& child : element.children) {
        const std::string name = child.getAttribute("name", "");
        if (name == "pDirection") {
            s.pDirection = readPoint2dValue(child, s.pDirection);
            continue;
        }
        // The parameter is generic because the two tables are arrays of different lengths, hence
        // of different types; taking them by reference keeps the length that the range loop needs.
        auto readReals = [&](const auto& table) {
            for (const ParticleReal& r : table)
                if (name == r.name)
                    s.*r.member = fileFloat(readFloatValue(child, s.*r.member), s.*r.member);
        };
        readReals(kParticleMotion);
        readReals(kParticleLife);
        for (const ParticleInt& i : kParticleInts) {
            if (name != i.name) continue;
            // The current value is the fallback for a missing or unreadable number. An element
            // that is not a "float" gives 0 instead, and the clamp on the next line then applies
            // to that 0 as well.
            const int v = checked::truncToInt(readFloatValue(child, s.*i.member));
            s.*i.member = v < i.min ? i.min : v > i.max ? i.max : v;
        }
    }
}

void writePaletteSettings(const ImageEffectRestrictPaletteLegacy& e, QMXmlNode* parent) {
    writeColorList(parent, "maincolors", e.maincolors);
    writeColorList(parent, "remapcolors", e.remapcolors);
    writeBooleanValue(parent, "doremap", e.doremap);
}

// A list found here replaces the old one outright, even when it is empty. An element of another
// kind under one of the two list names therefore clears that list, unlike the text colour, which
// survives an empty list.
void readPaletteSettings(ImageEffectRestrictPaletteLegacy& e, const QMXmlNode& element) {
    for (const QMXmlNode& child : element.children) {
        const std::string name = child.getAttribute("name", "");
        if (name == "maincolors")
            e.maincolors = readColorList(child);
        else if (name == "remapcolors")
            e.setRemapColors(readColorList(child));
        else if (name == "doremap")
            e.doremap = readBooleanValue(child, e.doremap);
    }
}

// The parameter's key becomes the element's name attribute, and readEffect finds the parameter
// again by that name. Renaming a key therefore cuts the link to values in existing files.
void writeParameter(const QMParameter& p, QMXmlNode* parent) {
    switch (p.myType) {
    case QMParameter::TYPE_BOOL:
        writeBooleanValue(parent, p.key, p.getBool());
        break;
    case QMParameter::TYPE_INT:
        writeFloatValue(parent, p.key, p.getInt());
        break;
    case QMParameter::TYPE_DOUBLE:
        writeFloatValue(parent, p.key, p.getDouble());
        break;
    case QMParameter::TYPE_CHOICE:
        // A choice is stored as its index, not its label, so files depend on the order of the
        // labels: inserting one in the middle changes what the indices after it select.
        writeFloatValue(parent, p.key, p.getChoiceIndex());
        break;
    case QMParameter::TYPE_COLOR_LIST: {
        // Channels are scaled but not rounded to bytes, so 0.5 is stored as 127.5 and comes back
        // as 0.5. Unlike the text colour, the alpha is stored too.
        QMArray<QMRGBColor> colors;
        for (const QMDoubleColor& c : p.getColorList().colors)
            colors.append(QMRGBColor(float(c.r * 255.0), float(c.g * 255.0), float(c.b * 255.0),
                                     float(c.a * 255.0)));
        writeColorList(parent, p.key, colors);
        break;
    }
    case QMParameter::TYPE_POINT_2D:
        writePoint2dValue(parent, p.key, p.getPoint2D().x, p.getPoint2D().y);
        break;
    case QMParameter::TYPE_IMAGE:
        // An empty image adds no element at all. On loading, the parameter then keeps whatever it
        // already holds rather than being cleared.
        writeImageValue(parent, p.key, p.getImage());
        break;
    default:
        break;
    }
}

// The element's kind is not compared with the parameter's type: another kind reads as its empty
// value, as older readers did.
void readParameter(QMParameter& p, const QMXmlNode& child) {
    // The parameter's own type decides how the element is read. Where a reader takes a fallback,
    // that is the parameter's present value, so an element with an unusable number changes nothing
    // beyond what the limits require.
    switch (p.myType) {
    case QMParameter::TYPE_COLOR_LIST: {
        std::vector<QMDoubleColor> colors;
        for (const QMRGBColor& c : readColorList(child))
            colors.push_back(QMDoubleColor(c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0));
        p.setColorList(colors);
        break;
    }
    case QMParameter::TYPE_CHOICE: {
        const int labels = int(p.getChoice().labels.size());
        const int index = checked::truncToInt(readFloatValue(child, p.getChoiceIndex()));
        // The index is clamped to the labels that exist: with three labels, 7 becomes 2 and -1
        // becomes 0. The case of no labels is tested first because the upper limit would otherwise
        // be -1.
        p.setChoiceIndex(labels <= 0 ? 0 : index < 0 ? 0 : index >= labels ? labels - 1 : index);
        break;
    }
    case QMParameter::TYPE_BOOL:
        p.setBool(readBooleanValue(child, p.getBool()));
        break;
    case QMParameter::TYPE_INT:
        // The real is truncated before the limits are applied, so the result stays within the
        // range even if a limit lies between the real and its whole part.
        p.setInt(clampInt(checked::truncToInt(readFloatValue(child, p.getInt())), p.getIntRange()));
        break;
    case QMParameter::TYPE_DOUBLE:
        p.setDouble(clampDouble(readFloatValue(child, p.getDouble()), p.getDoubleRange()));
        break;
    case QMParameter::TYPE_POINT_2D:
        p.setPoint2D(readPoint2dValue(child, p.getPoint2D()));
        break;
    case QMParameter::TYPE_IMAGE:
        // The result is set even when it is empty, so an image element that cannot be decoded
        // clears the parameter, including an image put there from customimage.
        p.setImage(readImageValue(child));
        break;
    default:
        break;
    }
}

} // namespace

// Absent, non-numeric and non-finite all come back as no value, which lets callers choose a
// default with value_or and still tell a stored 0 from a missing one.
std::optional<double> readRealAttribute(const QMXmlNode& element, const char* name) {
    if (!element.hasAttribute(name)) return std::nullopt;
    const std::string text = element.getAttribute(name, "");
    const char* end = nullptr;
    const double value = parseDouble(text.c_str(), &end);
    // An end pointer still at the start means that no number was read. Text after a valid number
    // is not examined.
    if (end == text.c_str() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<int> readIntAttribute(const QMXmlNode& element, const char* name) {
    if (!element.hasAttribute(name)) return std::nullopt;
    return parseLeadingInt(element.getAttribute(name, "").c_str());
}

// Frame 0 or below writes the base state as "effect"; a later frame writes an "effectkeyframe"
// with the state that applies there. The effect must have at least one keyframe, since entry 0 is
// the base state.
void writeEffect(ImageEffect* effect, QMXmlNode* parent, int frame) {
    QM_ASSERT(effect && parent);
    const bool first = frame <= 0;
    QMXmlNode* node = parent->addChild(first ? "effect" : "effectkeyframe", "");
    // The keyframe in force at the frame is looked up, which need not start exactly there. The
    // keyframe attribute below still records the requested frame, not the one found.
    const int at = first ? 0 : effect->keyframeIndexAt(frame);
    const EffectKeyframe& keyframe = effect->keyframes[std::size_t(at)];
    node->setAttribute("enabled", keyframe.enabled ? "1" : "0");
    node->setAttribute("type", intText(effect->getType()));
    node->setAttribute("name", effect->getName());
    node->setAttribute("version", intText(effect->getVersion()));
    node->setAttribute("keyframe", intText(first ? 0 : frame));

    // Effects without a parameter list hold their settings in plain members, so they are
    // recognised by class and written by their own functions. These members belong to the effect
    // as a whole and do not vary by keyframe. Any other effect without parameters gets just the
    // attributes above.
    if (effect->getParameterCount() == 0) {
        if (auto* text = dynamic_cast<const ImageEffectText*>(effect))
            writeTextSettings(*text, node);
        else if (auto* particles = dynamic_cast<const ImageEffectParticles*>(effect))
            writeParticleSettings(*particles, node);
        else if (auto* palette = dynamic_cast<const ImageEffectRestrictPaletteLegacy*>(effect))
            writePaletteSettings(*palette, node);
        return;
    }
    for (std::size_t i = 0; i < keyframe.params.size(); ++i)
        writeParameter(keyframe.params[i], node);
}

// Builds a new effect that the caller owns, or returns null if the type is missing or unknown. The
// element's tag is not checked, so an "effectkeyframe" reads the same way: its values land in
// keyframe 0, which is where mergeEffectKeyframe picks them up.
ImageEffect* readEffect(const QMXmlNode& element, const std::string& folder) {
    const std::optional<int> type = readIntAttribute(element, "type");
    if (!type) return nullptr;
    const int version = readIntAttribute(element, "version").value_or(1);

    ImageEffect* effect = nullptr;
    // The three effects with plain members are constructed directly, because their readers need
    // the concrete class. The other types come from the registry and are filled by parameter name
    // further down.
    if (*type == EFFECT_TEXT) {
        ImageEffectText* text = new ImageEffectText(true);
        readTextSettings(*text, element);
        effect = text;
    } else if (*type == EFFECT_PARTICLES) {
        ImageEffectParticles* particles = new ImageEffectParticles(true);
        readParticleSettings(*particles, element);
        effect = particles;
    } else if (*type == EFFECT_RESTRICT_PALETTE_LEGACY) {
        ImageEffectRestrictPaletteLegacy* palette = new ImageEffectRestrictPaletteLegacy(true);
        readPaletteSettings(*palette, element);
        effect = palette;
    } else {
        effect = createEffectFromType(*type);
        if (!effect) return nullptr;
    }
    // The file's version is set before the values are read and upgradeParameters runs after them,
    // so the upgrade finds both the stored version and the stored values in place.
    effect->setVersion(version);

    // This runs before the child elements are read, so an embedded image element overrides the
    // picture from the file. The loaded picture goes to every image parameter of the base
    // keyframe; a failed load leaves them untouched.
    const std::string customImage = element.getAttribute("customimage", "");
    if (!customImage.empty() && isPlainFileName(customImage)) {
        IntImage image;
        if (loadLayerImage(folder, customImage, image))
            for (QMParameter& p : effect->keyframes[0].params)
                if (p.myType == QMParameter::TYPE_IMAGE) p.setImage(image);
    }

    if (effect->getParameterCount() > 0) {
        for (const QMXmlNode& child : element.children) {
            // The lookup is in the base keyframe, at frame 0. Names the effect does not know are
            // skipped, and parameters that the file does not mention keep their initial values.
            QMParameter* p = effect->findParameter(child.getAttribute("name", ""), 0);
            if (p) readParameter(*p, child);
        }
    }
    effect->upgradeParameters();
    // An effect without the attribute counts as enabled, and so does any non-zero number.
    effect->setEnabledAtFrame(readIntAttribute(element, "enabled").value_or(1) != 0, 0);
    return effect;
}

// Copies the base state of one effect into another as its keyframe at the given frame. A false
// result, for differing types or a frame outside 1 to kMaxFrames, leaves the target unchanged. If
// the frame already has a keyframe, that one is overwritten, so the later of two duplicates wins.
bool mergeEffectKeyframe(ImageEffect& target, const ImageEffect& keyframe, int frame) {
    if (target.getType() != keyframe.getType()) return false;
    if (frame <= 0 || frame > projectlimits::kMaxFrames) return false;
    int at = target.keyframeIndexOf(frame);
    if (at < 0) {
        // Inserted in place rather than through setKeyframe, whose sort per call would make a
        // file of many keyframes quadratic in time.
        EffectKeyframe added = target.keyframes[std::size_t(target.keyframeIndexAt(frame))];
        // The copy still carries the frame number of the keyframe it was taken from.
        added.frame = frame;
        // The new keyframe starts from the values the target has at this frame. They remain for
        // parameters that find no match in the copy below, so such a parameter does not jump when
        // the keyframe is added.
        for (std::size_t j = 0; j < added.params.size(); ++j)
            added.params[j] = target.getInterpolatedParameter(int(j), frame);
        // The search runs backwards, so keyframes that arrive in ascending order are appended at
        // once. It stops at 1 to keep the base keyframe first. With frames 0, 10 and 30, adding 20
        // moves the position from 3 to 2, between 10 and 30.
        std::size_t pos = target.keyframes.size();
        while (pos > 1 && target.keyframes[pos - 1].frame > frame) --pos;
        target.keyframes.insert(target.keyframes.begin() + std::ptrdiff_t(pos), std::move(added));
        at = int(pos);
    }
    // The reference is taken after the insertion, which may move the keyframes in memory and would
    // invalidate an earlier one.
    EffectKeyframe& into = target.keyframes[std::size_t(at)];
    const std::vector<QMParameter>& from = keyframe.keyframes[0].params;
    // Parameters are paired by position, then confirmed by key and type, so lists that differ in
    // length or layout cannot put a value into the wrong parameter.
    for (std::size_t i = 0; i < into.params.size() && i < from.size(); ++i) {
        if (into.params[i].key != from[i].key || into.params[i].myType != from[i].myType) continue;
        into.params[i] = from[i];
    }
    into.enabled = keyframe.isEnabledAtFrame(0);
    return true;
}

// Fixed notation with six decimals limits the precision: one third is stored as 0.333333, and a
// magnitude below half a millionth is stored as zero.
QMXmlNode* writeFloatValue(QMXmlNode* parent, const std::string& key, double value) {
    QMXmlNode* node = parent->addChild("float", "");
    node->setAttribute("name", key);
    node->setAttribute("value", formatFixed6(value));
    return node;
}

// There are two different failures here. An element of another kind gives 0 whatever the fallback
// is, while a "float" with a missing or unusable value gives the fallback.
double readFloatValue(const QMXmlNode& element, double fallback) {
    if (element.name != "float") return 0.0;
    return readRealAttribute(element, "value").value_or(fallback);
}

QMXmlNode* writeBooleanValue(QMXmlNode* parent, const std::string& key, bool value) {
    QMXmlNode* node = parent->addChild("boolean", "");
    node->setAttribute("name", key);
    node->setAttribute("value", value ? "1" : "0");
    return node;
}

// As with the reals, another kind of element gives false regardless of the fallback, which serves
// just a "boolean" without a readable number.
bool readBooleanValue(const QMXmlNode& element, bool fallback) {
    if (element.name != "boolean") return false;
    const std::optional<int> v = readIntAttribute(element, "value");
    return v ? *v != 0 : fallback;
}

QMXmlNode* writeColorList(QMXmlNode* parent, const std::string& name,
                          const QMArray<QMRGBColor>& colors) {
    QMXmlNode* node = parent->addChild("colorlist", "");
    node->setAttribute("name", name);
    node->children.reserve(std::size_t(colors.count));
    for (const QMRGBColor& c : colors) {
        QMXmlNode* color = node->addChild("color", "");
        color->setAttribute("R", formatFixed6(c.r));
        color->setAttribute("G", formatFixed6(c.g));
        color->setAttribute("B", formatFixed6(c.b));
        color->setAttribute("A", formatFixed6(c.a));
    }
    return node;
}

QMArray<QMRGBColor> readColorList(const QMXmlNode& element) {
    QMArray<QMRGBColor> colors;
    if (element.name != "colorlist") return colors;
    // Components are held to 0 through 255, so 300 becomes 255. A missing R, G or B counts as 0
    // and a missing A as 255, so a colour without alpha is opaque.
    auto component = [](const QMXmlNode& c, const char* name, double fallback) {
        return float(checked::clamp(readRealAttribute(c, name).value_or(fallback), 0.0, 255.0));
    };
    for (const QMXmlNode& child : element.children) {
        if (child.name != "color") continue;
        colors.append(QMRGBColor(component(child, "R", 0.0), component(child, "G", 0.0),
                                 component(child, "B", 0.0), component(child, "A", 255.0)));
    }
    return colors;
}

QMXmlNode* writePoint2dValue(QMXmlNode* parent, const std::string& key, float x, float y) {
    QMXmlNode* node = parent->addChild("point2d", "");
    node->setAttribute("name", key);
    node->setAttribute("x", formatFixed6(x));
    node->setAttribute("y", formatFixed6(y));
    return node;
}

Point2f readPoint2dValue(const QMXmlNode& element, Point2f fallback) {
    // Another kind of element gives the origin, not the fallback. Within a "point2d" each
    // coordinate falls back on its own, so a bad x does not discard a good y.
    if (element.name != "point2d") return Point2f{0.0f, 0.0f};
    // A double beyond float's range would become infinite.
    auto coordinate = [&](const char* name, float old) {
        const std::optional<double> v = readRealAttribute(element, name);
        return v && std::fabs(*v) <= 3.0e38 ? float(*v) : old;
    };
    return Point2f{coordinate("x", fallback.x), coordinate("y", fallback.y)};
}

// Everything that can fail comes before addChild, so a null result means that the parent was left
// without a partial element.
QMXmlNode* writeImageValue(QMXmlNode* parent, const std::string& key, const IntImage& image) {
    if (image.getWidth() <= 0 || image.getHeight() <= 0 || image.isEmpty()) return nullptr;
    // Whatever format the image has, it is converted to 8-bit RGBA first, the single layout that
    // readImageValue accepts.
    IntImage rgba(image.getWidth(), image.getHeight(), IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    if (rgba.isEmpty() || !rgba.copyFrom(image, false, false)) return nullptr;
    const std::uint8_t* bytes = rgba.getData8();
    const std::vector<unsigned char> data(bytes, bytes + rgba.getByteCount());
    std::string text;
    if (!base64Encode(data, text)) return nullptr;
    QMXmlNode* node = parent->addChild("image", "");
    node->setAttribute("name", key);
    node->setAttribute("format", "rgba8");
    node->setAttribute("width", intText(rgba.getWidth()));
    node->setAttribute("height", intText(rgba.getHeight()));
    node->setAttribute("buffer", text);
    std::printf("saved image with base64 string %i length\n", int(text.size()));
    return node;
}

IntImage readImageValue(const QMXmlNode& element) {
    IntImage empty(0, 0, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    if (element.name != "image" || element.getAttribute("format", "") != "rgba8") return empty;
    const std::optional<int> width = readIntAttribute(element, "width");
    const std::optional<int> height = readIntAttribute(element, "height");
    if (!width || !height) return empty;
    // The byte count for four one-byte channels is worked out with checks before anything is
    // allocated, since the width and height come straight from the file.
    const std::optional<std::size_t> bytes = checked::fileImageBytes(*width, *height, 4, 1);
    if (!bytes) return empty;
    // For a 2 by 2 image the count is 16 bytes, which base64 carries in 24 characters. The test
    // below allows 16 / 3 + 1 = 6 groups of four, and 24 / 4 is exactly 6.
    const std::string buffer = element.getAttribute("buffer", "");
    // Four characters carry three bytes: a text far longer than the image is not decoded.
    if (buffer.empty() || buffer.size() / 4 > *bytes / 3 + 1) return empty;
    std::vector<unsigned char> decoded;
    // The length test admits at most a third of the byte count plus one whole groups of three
    // bytes, which together exceed the count by no more than three.
    decoded.reserve(*bytes + 3);
    base64Decode(buffer, decoded);
    // The sizes must match exactly: with fewer bytes the copy below would read past the decoded
    // data, and with more the text does not describe this image.
    if (decoded.size() != *bytes) return empty;
    IntImage image(*width, *height, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    if (image.isEmpty()) return empty;
    std::memcpy(image.getData8(), decoded.data(), *bytes);
    return image;
}

QMXmlNode* writeStringValue(QMXmlNode* parent, const std::string& key, const std::string& value) {
    QMXmlNode* node = parent->addChild("string", "");
    node->setAttribute("name", key);
    node->setAttribute("value", value);
    return node;
}

// Another kind of element and a missing value both give an empty string, so callers cannot tell
// these cases from stored empty text.
std::string readStringValue(const QMXmlNode& element) {
    if (element.name != "string") return std::string();
    return element.getAttribute("value", "");
}

// A shape without curves is not written, and null tells the caller that no element was added.
QMXmlNode* writeShape(QMXmlNode* parent, const VectorShape& shape) {
    if (shape.curves.empty()) return nullptr;
    QMXmlNode* node = parent->addChild("shape", "");
    node->setAttribute("isfilled", shape.isfilled ? "1" : "0");
    node->setAttribute("hasstroke", shape.hasstroke ? "1" : "0");
    node->setAttribute("strokewidth", formatFixed6(shape.strokewidth));
    node->setAttribute("fillcolor", doubleColorToText(shape.fillcolor));
    node->setAttribute("strokecolor", doubleColorToText(shape.strokecolor));
    for (const Curve& curve : shape.curves) {
        QMXmlNode* c = node->addChild("curve", "");
        c->setAttribute("isclosed", curve.isClosed() ? "1" : "0");
        c->children.reserve(curve.nodes.size());
        for (const CurveNode& n : curve.nodes) {
            QMXmlNode* e = c->addChild("node", "");
            e->setAttribute("inhandle", pointToText(n.inhandle.x, n.inhandle.y));
            e->setAttribute("pos", pointToText(n.pos.x, n.pos.y));
            e->setAttribute("outhandle", pointToText(n.outhandle.x, n.outhandle.y));
            // Continuity has to follow the handles, because readShapes takes the attributes in
            // order and resets continuity to 0 at each handle.
            e->setAttribute("continuity", intText(n.continuity));
        }
    }
    return node;
}

namespace {

// Two numbers x y; a missing or unusable one keeps the old coordinate.
Point2f textToPoint(const std::string& text, Point2f old) {
    QMString rest(text.c_str());
    // Both coordinates start at their old values and are replaced independently: "5" changes x and
    // keeps y, and an unreadable first token still lets the second set y.
    float out[2] = {old.x, old.y};
    for (float& v : out) {
        const std::string token = rest.popFirstToken().toStdString();
        const char* end = nullptr;
        const double d = parseDouble(token.c_str(), &end);
        if (end != token.c_str() && std::isfinite(d) && std::fabs(d) <= 3.0e38) v = float(d);
    }
    return Point2f{out[0], out[1]};
}

// Shape colours are stored with six decimals, so a channel that was a byte over 255 reads back
// up to half a millionth off, often just below it, and the rasteriser's truncation would then
// draw it one level darker than it was saved. A channel that close to a byte value is that value.
double storedChannel(double v) {
    // Two out of 255 is saved as 0.007843, which times 255 is 1.999965 and would truncate to 1. It
    // rounds to 2, and 2 / 255 is within the tolerance, so the exact value is returned. A channel
    // of 0.5 is about 0.002 from the nearest byte value and stays as it is.
    const double c = checked::clamp(v, 0.0, 1.0);
    const double byte = std::round(c * 255.0) / 255.0;
    return std::fabs(c - byte) <= 1.0e-6 ? byte : c;
}

QMDoubleColor storedColor(const QMDoubleColor& c) {
    return QMDoubleColor(storedChannel(c.r), storedChannel(c.g), storedChannel(c.b),
                         storedChannel(c.a));
}

} // namespace

std::vector<VectorShape> readShapes(const QMXmlNode& element) {
    std::vector<VectorShape> shapes;
    for (const QMXmlNode& child : element.children) {
        if (child.name != "shape") continue;
        VectorShape shape;
        // These defaults, a white fill with a red stroke one unit wide, stand for absent
        // attributes. A flag that is present but holds no number reads as 0 and turns the feature
        // off instead.
        shape.isfilled = true;
        shape.hasstroke = true;
        shape.strokewidth = 1.0f;
        shape.strokecolor = QMDoubleColor(1, 0, 0, 1);
        shape.fillcolor = QMDoubleColor(1, 1, 1, 1);
        for (std::size_t i = 0; i < child.attributeNames.size(); ++i) {
            const std::string& name = child.attributeNames[i];
            const char* value = child.attributeValues[i].c_str();
            if (name == "isfilled") {
                shape.isfilled = parseLeadingInt(value).value_or(0) != 0;
            } else if (name == "hasstroke") {
                shape.hasstroke = parseLeadingInt(value).value_or(0) != 0;
            } else if (name == "strokewidth") {
                if (const std::optional<int> w = parseLeadingInt(value)) shape.strokewidth = *w;
            } else if (name == "fillcolor") {
                // Channels missing from the text come from the defaults of textToDoubleColor,
                // opaque black, and not from the white set above.
                shape.fillcolor = storedColor(textToDoubleColor(value));
            } else if (name == "strokecolor") {
                shape.strokecolor = storedColor(textToDoubleColor(value));
            }
        }
        for (const QMXmlNode& curveNode : child.children) {
            if (curveNode.name != "curve") continue;
            Curve curve;
            // Without the attribute the curve keeps the state it was constructed with.
            if (const std::optional<int> closed = readIntAttribute(curveNode, "isclosed"))
                curve.isclosed = *closed != 0;
            curve.nodes.reserve(curveNode.children.size());
            for (const QMXmlNode& nodeElement : curveNode.children) {
                if (nodeElement.name != "node") continue;
                CurveNode node;
                // The attributes are walked in file order rather than looked up by name, because
                // the order matters: a handle clears the continuity and a later continuity
                // attribute sets it again. With inhandle, continuity 1 and then outhandle, the
                // node ends with 0.
                for (std::size_t i = 0; i < nodeElement.attributeNames.size(); ++i) {
                    const std::string& name = nodeElement.attributeNames[i];
                    const std::string& value = nodeElement.attributeValues[i];
                    if (name == "inhandle") {
                        node.inhandle = textToPoint(value, node.inhandle);
                        node.continuity = 0;
                    } else if (name == "pos") {
                        node.pos = textToPoint(value, node.pos);
                    } else if (name == "outhandle") {
                        node.outhandle = textToPoint(value, node.outhandle);
                        node.continuity = 0;
                    } else if (name == "continuity") {
                        const int c = parseLeadingInt(value.c_str()).value_or(0);
                        // Any stored number other than 1, and text without a number, counts as 0.
                        node.setContinuity(c == 1 ? 1 : 0);
                    }
                }
                curve.nodes.push_back(node);
            }
            shape.curves.push_back(std::move(curve));
        }
        // A shape is kept even if no curve was found in it, although writeShape would not save
        // such a shape again.
        shapes.push_back(std::move(shape));
    }
    return shapes;
}

std::string doubleColorToText(const QMDoubleColor& color) {
    return formatFixed6(color.r) + " " + formatFixed6(color.g) + " " + formatFixed6(color.b) + " " +
           formatFixed6(color.a);
}

// Channels are filled in the order r, g, b, a, and those missing or unreadable keep the defaults,
// so "1 0" gives opaque red. Values are not clamped here; readShapes does that through
// storedColor.
QMDoubleColor textToDoubleColor(const std::string& text) {
    double c[4] = {0.0, 0.0, 0.0, 1.0};
    QMString rest(text.c_str());
    for (double& v : c) {
        const std::string token = rest.popFirstToken().toStdString();
        if (token.empty()) continue;
        const char* end = nullptr;
        const double d = parseDouble(token.c_str(), &end);
        if (end != token.c_str() && std::isfinite(d)) v = d;
    }
    return QMDoubleColor(c[0], c[1], c[2], c[3]);
}

// The counterpart of textToPoint, which takes x and y back as two separate tokens, so the space
// between them is part of the format.
std::string pointToText(float x, float y) {
    return formatFixed6(x) + " " + formatFixed6(y);
}
