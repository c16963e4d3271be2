// What the monitor should show for one stored colour under a manager: the colour put through the
// image conversion (ColorManager::convertToMonitor), a path apart from the widgets' own.
#pragma once

#include <QColor>

class ColorManager;

QColor expectedMonitorColor(const ColorManager& manager, int red, int green, int blue);
