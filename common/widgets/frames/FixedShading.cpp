/*
 * Mixes each component by itself; halfway, red is 0.545, and a t below 0 gives the first colour.
 */
#include "FixedShading.h"

#include <algorithm>

QColor myCalculateShadingValues(double t) {
    const double at = std::clamp(t, 0.0, 1.0);
    const auto mix = [at](double from, double to) { return (1.0 - at) * from + at * to; };
    return QColor::fromRgbF(float(mix(0.75, 0.34)), float(mix(0.80, 0.41)), float(mix(0.85, 0.51)), 1.0f);
}
