// A widget that shows one resource image at half its pixel size, so it stays sharp on
// high-density screens (the images are drawn at twice their display size).
#pragma once

#include <QWidget>

#include <memory>

class QImage;
class QString;

// The decoded image of a resource path, decoded once and shared afterwards (the resources never
// change, and panels rebuilt on every frame step would otherwise decode the same files again).
// Callers that paint into their copy detach it, as with any QImage.
QImage resourceImage(const QString& resourcePath);

class qtImage : public QWidget {
public:
    // resourcePath is one of ":/img/<name>.png"; a missing image gives an empty widget.
    qtImage(QWidget* parent, const QString& resourcePath);
    ~qtImage() override;

    // For owners that tint the image; they repaint afterwards.
    QImage* getImage() { return image.get(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<QImage> image;
};
