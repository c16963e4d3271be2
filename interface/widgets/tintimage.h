// Recolours a mask image (the swatches of colour buttons) while keeping its shape in alpha.
#pragma once

class QImage;

// Every pixel takes the given red, green and blue (0..255, clamped) and keeps its own alpha.
// Images of any other format are first converted to ARGB32 in place: writing 32-bit words into
// an indexed image would overrun it, and straight colour is invalid in premultiplied pixels.
void tintImage(QImage* image, int red, int green, int blue);
