// The canvas values the whole process shares: the main window's tiling and grid settings and
// the paint colour the paint and shape tools draw with.
#pragma once

#include "std_core/graphics/qmcolor.h"

// 0 none, 1 horizontal, 2 vertical, 3 both.
inline int canvasTilingMode = 0;
// Pixels between grid lines; the canvas raises anything below 1 to 1 and stores it back.
inline int gridLineSpacing = 1;
inline float gridLineAlpha = 0.5f; // 0..1
inline QMRGBColor currentPaintColor{0.0f, 0.0f, 0.0f, 255.0f};
