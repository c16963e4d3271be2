// Conversions of parameter colour lists for the colour-matching kernels.
#include "core/imageeffect/colormatch.h"

namespace colormatch {

std::vector<RGBf> to255(const std::vector<QMDoubleColor>& colors) {
    std::vector<RGBf> out;
    out.reserve(colors.size());
    for (const QMDoubleColor& c : colors) out.push_back(to255(c));
    return out;
}

} // namespace colormatch
