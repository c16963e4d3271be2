// IntImageMod: the per-pixel colour adjustments (saturation, hue shift, exposure, contrast) that
// change an 8- or 16-bit image in place. Each keeps its settings as MultiData rows with amounts
// from 0 to 100, where 50 leaves the image as it is; the colour-adjustments effect builds them.
#pragma once

#include "std_core/graphics/intimage.h"

#include <string>
#include <vector>

class MultiData;

class IntImageMod {
public:
    double lumaWeights[3] = {0.299, 0.587, 0.114};
    std::string name;
    std::vector<MultiData*> parameters; // the settings rows, in order
    bool ownsParameters = true;         // the destructor deletes the rows

    explicit IntImageMod(const std::string& modName);
    virtual ~IntImageMod();
    IntImageMod(const IntImageMod&) = delete;
    IntImageMod& operator=(const IntImageMod&) = delete;

    // Adjusts the pixels of the area (the whole image when null; clipped to the image) in
    // place. Rows are read here, not at construction. Depths other than 8 and 16 bits, and for
    // the colour adjustments images of fewer than three channels, are left unchanged. Alpha
    // never changes.
    virtual void apply(IntImage& image, const PixelRect* area = nullptr) = 0;

    // The factor of a saturation or contrast amount: amount × 0.02, and above 1 the value
    // 1 / (2 − k') with k' = min(k, 1.99999) in single precision. 0 → 0, 50 → 1, 75 → 2,
    // 100 → a large finite factor.
    static double amountToFactor(double amount);

protected:
    // Appends a MULTI_DOUBLE row of range 0..100 holding value.
    MultiData* appendAmountRow(const std::string& rowName, double value);
    // The row's value clamped into its range; a non-finite value, a missing row or a row of
    // another kind gives fallback.
    static double amountOf(const MultiData* row, double fallback);
};

class IntImageModSaturation : public IntImageMod {
public:
    explicit IntImageModSaturation(double amount);
    void apply(IntImage& image, const PixelRect* area = nullptr) override;

private:
    MultiData* amountRow;
};

class IntImageModHueShift : public IntImageMod {
public:
    explicit IntImageModHueShift(double amount);
    void apply(IntImage& image, const PixelRect* area = nullptr) override;

private:
    MultiData* amountRow;
};

// Below 50 darkens and then desaturates in step; above 50 brightens.
class IntImageModExposure : public IntImageMod {
public:
    explicit IntImageModExposure(double amount);
    void apply(IntImage& image, const PixelRect* area = nullptr) override;

private:
    MultiData* amountRow;
};

// Pulls the channels toward (below 50) or pushes them away from (above 50) the pivot sample set
// by "Contrast Origin".
class IntImageModContrast : public IntImageMod {
public:
    explicit IntImageModContrast(double amount);
    void apply(IntImage& image, const PixelRect* area = nullptr) override;

private:
    MultiData* amountRow;
    MultiData* originRow;
};
