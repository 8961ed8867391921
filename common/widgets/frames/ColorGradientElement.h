#pragma once

// One colour stop of a ColorGradient: the colour's components and the stop's position, all in
// 0 to 1.
struct ColorGradientElement {
    float red = 0;
    float green = 0;
    float blue = 0;
    float alpha = 0;
    float position = 0;

    bool operator==(const ColorGradientElement&) const = default;
};
