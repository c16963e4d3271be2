// The table of every image the interface shows: its resource name, its pixel size and the
// function that draws it. The build runs the tool over this table to make the compiled-in PNGs.
#pragma once

#include <QImage>

#include <cstddef>

class QPainter;

// Draws one whole image into a painter set up on a transparent image of the entry's size.
using UiImageDraw = void (*)(QPainter& p, int width, int height);

struct UiImageEntry {
    const char* name; // resource name without ".png": ":/img/<name>.png"
    int width;
    int height;
    UiImageDraw draw;
};

const UiImageEntry* uiImageTable();
std::size_t uiImageCount();

// The entry's image, non-premultiplied ARGB32 as the PNG stores it.
QImage renderUiImage(const UiImageEntry& entry);
