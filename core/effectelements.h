// The XML elements that carry layer effects, their keyframes, typed parameter values, colour
// lists and vector shapes inside project and preset files, with their writers and readers.
#pragma once

#include "std_core/data/qmarray.h"
#include "std_core/graphics/intimage.h"
#include "std_core/graphics/qmcolor.h"
#include "std_core/graphics/vectorshape.h"

#include <optional>
#include <string>
#include <vector>

class ImageEffect;
class QMXmlNode;

// Adds an `effect` element (frame 0 or less) or an `effectkeyframe` element holding the values
// of the keyframe in force at the frame.
// Numbers in attributes as these files store them: a real is nothing when absent, unparsable or
// not finite; an integer is read up to the first character that cannot continue it, saturated.
std::optional<double> readRealAttribute(const QMXmlNode& element, const char* name);
std::optional<int> readIntAttribute(const QMXmlNode& element, const char* name);

// Adds an `effect` element (frame 0 or less) or an `effectkeyframe` element holding the values
// of the keyframe in force at the frame.
void writeEffect(ImageEffect* effect, QMXmlNode* parent, int frame);
// A new effect owned by the caller, or null when no class has the stored type (or the type is
// missing). Values are clamped into their declared bounds and labels; the folder (ending with
// '/') is where an older file's `customimage` lies.
ImageEffect* readEffect(const QMXmlNode& element, const std::string& folder);
// Merges an `effectkeyframe` read by readEffect (its only keyframe) into target as the keyframe
// at frame: the keyframe is added when missing, and parameter i is assigned only when both
// effects have it with the same key and type (versions that rebuild their parameter set may
// differ). False, with nothing changed, when the types differ or the frame lies outside
// 1..kMaxFrames.
bool mergeEffectKeyframe(ImageEffect& target, const ImageEffect& keyframe, int frame);

QMXmlNode* writeFloatValue(QMXmlNode* parent, const std::string& key, double value);
// The `value` of a `float` element; 0 for another element, fallback when the value is missing
// or not a finite number.
double readFloatValue(const QMXmlNode& element, double fallback = 0.0);
QMXmlNode* writeBooleanValue(QMXmlNode* parent, const std::string& key, bool value);
// Integer `value` != 0; false for another element, fallback when the value is missing.
bool readBooleanValue(const QMXmlNode& element, bool fallback = false);
// Colours as they are (palettes keep the 0..255 scale).
QMXmlNode* writeColorList(QMXmlNode* parent, const std::string& name,
                          const QMArray<QMRGBColor>& colors);
// Empty for another element; children not named `color` are skipped, missing or non-finite
// components take 0 (255 for alpha), and every component is clamped into 0..255.
QMArray<QMRGBColor> readColorList(const QMXmlNode& element);
QMXmlNode* writePoint2dValue(QMXmlNode* parent, const std::string& key, float x, float y);
// (0, 0) for another element; a missing or non-finite coordinate takes the fallback's.
Point2f readPoint2dValue(const QMXmlNode& element, Point2f fallback = Point2f{0.0f, 0.0f});
// Nothing (null) for an image with a side of 0.
QMXmlNode* writeImageValue(QMXmlNode* parent, const std::string& key, const IntImage& image);
// An empty 8-bit RGBA image unless the element is a complete rgba8 image within the file size
// limits whose buffer decodes to exactly width × height × 4 bytes.
IntImage readImageValue(const QMXmlNode& element);
QMXmlNode* writeStringValue(QMXmlNode* parent, const std::string& key, const std::string& value);
// Empty for another element.
std::string readStringValue(const QMXmlNode& element);

// Nothing (null) for a shape without curves.
QMXmlNode* writeShape(QMXmlNode* parent, const VectorShape& shape);
// One shape per `shape` child. Reals that are not finite count as absent; colours are clamped
// into 0..1 and the stroke width is read as an integer.
std::vector<VectorShape> readShapes(const QMXmlNode& element);

std::string doubleColorToText(const QMDoubleColor& color);
// Up to four numbers over (0, 0, 0, 1); a missing or non-finite number keeps that component.
QMDoubleColor textToDoubleColor(const std::string& text);
std::string pointToText(float x, float y);
