/*
 * Puts one 8-bit RGB colour through the image conversion: it is written to a one-pixel RGB image,
 * converted in place for the given manager and read back as an opaque QColor.
 */
#include "support/monitorcolor.h"

#include "std_core/graphics/colormanager.h"
#include "std_core/graphics/intimage.h"

QColor expectedMonitorColor(const ColorManager& manager, int red, int green, int blue) {
    IntImage pixel(1, 1, IntImage::INT_IMG_RGB, IntImage::INT_IMG_8);
    const unsigned char rgba[4] = {static_cast<unsigned char>(red),
                                   static_cast<unsigned char>(green),
                                   static_cast<unsigned char>(blue), 255};
    pixel.setPixel(0, 0, rgba);
    ColorManager::convertToMonitor(pixel, manager);
    unsigned char shown[4];
    pixel.getPixel8(0, 0, shown);
    return QColor(shown[0], shown[1], shown[2]);
}
