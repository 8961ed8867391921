#pragma once

#include <QColor>

// The monitor's one shading: whatever colours a gradient of the widget kit holds, the monitor's
// copy of the kit shades every fill from a light blue-grey to a slate blue, so its windows keep the
// look they were drawn with. The monitor's start-up hands it to ColorGradient.

// The colour at t (0 to 1, held to that range): (1 - t)·(0.75, 0.80, 0.85) + t·(0.34, 0.41, 0.51),
// opaque.
QColor myCalculateShadingValues(double t);
