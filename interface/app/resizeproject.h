// The Resize Project command without the main window: the size dialog's answer turned into a new
// canvas size of the document, as one undo step.
#pragma once

class Document;
class QWidget;

// Canvas pixels per pixel of the pixelated resolution, as the dialog shows it; finite and
// positive for any sizes the document holds.
float projectPixelRatio(const Document& document);

// Sets the canvas to width × scale by height × scale (truncated) and the pixel size to the canvas
// divided by max(scale, 1), as one undo step that restores both. False, with nothing changed,
// when a canvas side would be below 1 or above the largest image side.
bool resizeProjectCanvas(Document* document, int width, int height, float scale);

// Asks for the new size through the modal seam and applies it; true when the document changed,
// so that the caller refreshes its panels and rebuilds the canvas display.
bool resizeProject(QWidget* parent, Document* document);
