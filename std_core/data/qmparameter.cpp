// Typed access to QMParameter: every accessor checks the type code first (a mismatch is a
// programming error), then reads the held value kind.
#include "std_core/data/qmparameter.h"

#include "std_core/data/qmassert.h"

#include <algorithm>

namespace {

// Overwrites the held record in place when it is already of kind T, otherwise replaces it.
template <typename T> T& holdKind(QMParameter::Value& value) {
    // A record that is already of kind T comes back with its old contents, so each caller must
    // overwrite every field or values from an earlier init survive.
    if (T* held = std::get_if<T>(&value)) return *held;
    // Switching kind destroys the old record, which ends any reference a getter handed out to it.
    return value.emplace<T>();
}

// getChoiceLabel returns a reference, so its empty result needs an object that outlives the call;
// the static is built on first use.
const std::string& emptyLabel() {
    static const std::string empty;
    return empty;
}

} // namespace

// Like the other init methods, this one sets value and myType together and does not run onChange.
// destroyValue resets the value to a bool but leaves myType alone, so an init must follow it
// before the next typed access.
void QMParameter::initBool() {
    holdKind<bool>(value) = false;
    myType = TYPE_BOOL;
}

// The limits are only stored beside the value, not applied: initInt(12, true, true, 0, 10) holds
// 12. setInt does not clamp either, so whoever supplies the number enforces the range.
void QMParameter::initInt(int v, bool hasMin, bool hasMax, int min, int max) {
    holdKind<IntWithLimits>(value) = IntWithLimits{v, hasMin, hasMax, min, max};
    myType = TYPE_INT;
}

void QMParameter::initDouble(double v, bool hasMin, bool hasMax, double min, double max) {
    holdKind<DoubleWithLimits>(value) = DoubleWithLimits{v, hasMin, hasMax, min, max};
    myType = TYPE_DOUBLE;
}

void QMParameter::initString(const std::string& text) {
    holdKind<std::string>(value) = text;
    myType = TYPE_STRING;
}

void QMParameter::initColor(const QMDoubleColor& color) {
    holdKind<QMDoubleColor>(value) = color;
    myType = TYPE_COLOR;
}

void QMParameter::initColorList(const std::vector<QMDoubleColor>& colors, bool limitCount,
                                int minCount, int maxCount) {
    ColorListValue& list = holdKind<ColorListValue>(value);
    list.colors = colors;
    list.limitCount = limitCount;
    // Only -1 is replaced: three initial colours with -1 give a minimum of 3, while 0 stays 0.
    list.minCount = minCount == -1 ? static_cast<int>(colors.size()) : minCount;
    list.maxCount = maxCount;
    myType = TYPE_COLOR_LIST;
}

void QMParameter::initChoice(const std::vector<std::string>& labels, int index) {
    ChoiceValue& choice = holdKind<ChoiceValue>(value);
    choice.labels = labels;
    choice.index = index;
    myType = TYPE_CHOICE;
}

void QMParameter::initPoint2D(const Point2f& point) {
    holdKind<Point2f>(value) = point;
    myType = TYPE_POINT_2D;
}

void QMParameter::initImage() {
    // An empty 8-bit RGBA image: the format a loaded image parameter is converted to.
    holdKind<IntImage>(value).create(0, 0, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    myType = TYPE_IMAGE;
}

bool QMParameter::getBool() const {
    QM_ASSERT(myType == TYPE_BOOL);
    return std::get<bool>(value);
}

void QMParameter::setBool(bool v) {
    QM_ASSERT(myType == TYPE_BOOL);
    // The value is stored before changed() runs, so the callback already reads the new one. It
    // runs inside the call, and also when the value is the same as before.
    std::get<bool>(value) = v;
    changed();
}

int QMParameter::getInt() const {
    QM_ASSERT(myType == TYPE_INT);
    return std::get<IntWithLimits>(value).value;
}

void QMParameter::setInt(int v) {
    QM_ASSERT(myType == TYPE_INT);
    // Only the number is replaced; the limits from initInt stay in force for getIntRange.
    std::get<IntWithLimits>(value).value = v;
    changed();
}

// The reference points into the held record: a later setInt shows through it, and it dies once the
// parameter takes another kind.
const IntWithLimits& QMParameter::getIntRange() const {
    QM_ASSERT(myType == TYPE_INT);
    return std::get<IntWithLimits>(value);
}

double QMParameter::getDouble() const {
    QM_ASSERT(myType == TYPE_DOUBLE);
    return std::get<DoubleWithLimits>(value).value;
}

void QMParameter::setDouble(double v) {
    QM_ASSERT(myType == TYPE_DOUBLE);
    std::get<DoubleWithLimits>(value).value = v;
    changed();
}

const DoubleWithLimits& QMParameter::getDoubleRange() const {
    QM_ASSERT(myType == TYPE_DOUBLE);
    return std::get<DoubleWithLimits>(value);
}

const std::string& QMParameter::getString() const {
    QM_ASSERT(myType == TYPE_STRING);
    return std::get<std::string>(value);
}

void QMParameter::setString(const std::string& text) {
    QM_ASSERT(myType == TYPE_STRING);
    std::get<std::string>(value) = text;
    changed();
}

const QMDoubleColor& QMParameter::getColor() const {
    QM_ASSERT(myType == TYPE_COLOR);
    return std::get<QMDoubleColor>(value);
}

void QMParameter::setColor(const QMDoubleColor& color) {
    QM_ASSERT(myType == TYPE_COLOR);
    std::get<QMDoubleColor>(value) = color;
    changed();
}

// Edits made through this reference do not run onChange; setColorList does.
ColorListValue& QMParameter::getColorList() {
    QM_ASSERT(myType == TYPE_COLOR_LIST);
    return std::get<ColorListValue>(value);
}

const ColorListValue& QMParameter::getColorList() const {
    QM_ASSERT(myType == TYPE_COLOR_LIST);
    return std::get<ColorListValue>(value);
}

void QMParameter::setColorList(const std::vector<QMDoubleColor>& colors) {
    QM_ASSERT(myType == TYPE_COLOR_LIST);
    // The count limits stay as they were, and the new size is not checked against them.
    std::get<ColorListValue>(value).colors = colors;
    changed();
}

int QMParameter::getChoiceIndex() const {
    QM_ASSERT(myType == TYPE_CHOICE);
    return std::get<ChoiceValue>(value).index;
}

void QMParameter::setChoiceIndex(int index) {
    QM_ASSERT(myType == TYPE_CHOICE);
    std::get<ChoiceValue>(value).index = index;
    changed();
}

const ChoiceValue& QMParameter::getChoice() const {
    QM_ASSERT(myType == TYPE_CHOICE);
    return std::get<ChoiceValue>(value);
}

const std::string& QMParameter::getChoiceLabel() const {
    QM_ASSERT(myType == TYPE_CHOICE);
    const ChoiceValue& choice = std::get<ChoiceValue>(value);
    // The size is cast to int so that the comparison stays signed. With three labels, index 2
    // gives the last one, while -1 and 3 give the empty label.
    if (choice.index < 0 || choice.index >= static_cast<int>(choice.labels.size()))
        return emptyLabel();
    return choice.labels[static_cast<size_t>(choice.index)];
}

const Point2f& QMParameter::getPoint2D() const {
    QM_ASSERT(myType == TYPE_POINT_2D);
    return std::get<Point2f>(value);
}

void QMParameter::setPoint2D(const Point2f& point) {
    QM_ASSERT(myType == TYPE_POINT_2D);
    std::get<Point2f>(value) = point;
    changed();
}

// As with the mutable colour list, changing pixels through this reference notifies nobody;
// setImage does.
IntImage& QMParameter::getImage() {
    QM_ASSERT(myType == TYPE_IMAGE);
    return std::get<IntImage>(value);
}

const IntImage& QMParameter::getImage() const {
    QM_ASSERT(myType == TYPE_IMAGE);
    return std::get<IntImage>(value);
}

void QMParameter::setImage(const IntImage& image) {
    QM_ASSERT(myType == TYPE_IMAGE);
    std::get<IntImage>(value) = image;
    changed();
}

bool QMParameter::hasTag(const std::string& tag) const {
    // Tags match by exact, case-sensitive comparison.
    return std::find(tags.begin(), tags.end(), tag) != tags.end();
}
