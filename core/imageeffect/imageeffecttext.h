// ImageEffectText: draws a block of text with an installed font into the layer's image, wrapped
// to the document's area under the layer transform and aligned in one of nine ways. Its settings
// are plain members, not keyframed parameters: text does not animate.
#pragma once

#include "core/imageeffect/imageeffect.h"
#include "std_core/data/qmarray.h"
#include "std_core/data/qmstring.h"

#include <memory>
#include <string>

class QMTypeEngine;
struct InstalledFontList;

class ImageEffectText : public ImageEffect {
public:
    // Read and written directly by the effects panel and the effect files.
    float fontSize = 64.0f; // thousandths of the mean of the image's width and height
    std::string displayText = "Lorem ipsum";
    int alignment = 4; // 0..8: index / 3 left, centre, right; index % 3 top, middle, bottom
    QMDoubleColor color{1, 1, 1, 1}; // only r, g, b are used
    float opacity = 1.0f;
    int fontIndex = 0;       // into the installed-font list
    float lineHeight = 1.0f; // multiple of the font's own line spacing
    bool antiAliasing = false;

    explicit ImageEffectText(bool enabled);
    ~ImageEffectText() override;

    const char* getName() const override { return "Text"; }
    int getType() const override;
    void apply(IntImage& image, const EffectRenderContext& ctx) override;
    ImageEffect* createNew() const override;

    // "family style" of every installed font, in fontIndex order.
    QMArray<QMString> getFontNames() const;
    QMArray<QMString> getAlignmentNames() const;
    // The name files store for the chosen font; empty when the index lies outside the list.
    std::string getFontName() const;
    // Selects the first font of that exact name; false (and no change) when none has it.
    bool setFontByName(const std::string& name);
    QMRGBColor getColor255() const;
    std::string getDisplayText() const { return displayText; }
    void setDisplayText(const std::string& text) { displayText = text; }

protected:
    void copySettingsTo(ImageEffect& copy) const override;

private:
    std::unique_ptr<QMTypeEngine> engine; // made on the first apply that draws
    std::shared_ptr<const InstalledFontList> fonts;
};
