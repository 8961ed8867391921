#pragma once

#include "ColorGradientElement.h"
#include "KeyedArchive.h"

#include <QColor>
#include <QGradientStops>
#include <QLineF>
#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

// The widget kit's gradient: colour stops ordered by position and a blending mode that says how
// the colours between two stops are found (linear in RGB, or through hue, saturation and value,
// the hue going up the colour wheel or down it). A value: every change gives a new gradient.
// The rounded boxes, window frames and scrollers of the kit fill with it, and so do the
// programs' own views.
//
// Fills draw in Qt's coordinates (y down); an angle keeps its on-screen meaning, so 90 degrees
// runs from the bottom edge up and 270 from the top edge down. Requests for stops that do not
// exist answer nothing and give the message text the other programs log.
class ColorGradient {
public:
    enum BlendingMode { Linear = 0, Chromatic = 1, InverseChromatic = 2 };

    // A function that gives the colour of every fill at a position from 0 to 1, in place of the
    // gradients' own stops: the monitor's copy of the kit shades all its gradients with one.
    using ShadingFunction = QColor (*)(double position);

    // No stops, linear: every position is opaque white.
    ColorGradient() = default;

    // For the whole program, from its start; none (the default) draws each gradient's own stops.
    static void setShadingFunction(ShadingFunction shading);

    static ColorGradient gradientWithBeginningColor(const QColor& begin, const QColor& end);
    static ColorGradient unifiedNormalGradient();
    static ColorGradient unifiedSelectedGradient();
    static ColorGradient unifiedPressedGradient();
    static ColorGradient unifiedDarkGradient();
    static ColorGradient sourceListSelectedGradient();
    static ColorGradient sourceListUnselectedGradient();
    static ColorGradient aquaNormalGradient();
    static ColorGradient aquaSelectedGradient();
    static ColorGradient aquaPressedGradient();
    static ColorGradient rainbowGradient();
    static ColorGradient hydrogenSpectrumGradient();

    // A stop added at the position of existing stops comes after them.
    ColorGradient addColorStop(const QColor& color, float position) const;
    std::optional<ColorGradient> removeColorStopAtIndex(int index, QString* error = nullptr) const;
    // Removes the first stop at exactly that position.
    std::optional<ColorGradient> removeColorStopAtPosition(float position, QString* error = nullptr) const;
    ColorGradient gradientWithAlphaComponent(float alpha) const;
    ColorGradient gradientWithBlendingMode(BlendingMode mode) const;

    std::optional<QColor> colorStopAtIndex(int index, QString* error = nullptr) const;
    QColor colorAtPosition(float position) const;
    BlendingMode blendingMode() const { return mBlendingMode; }
    const QList<ColorGradientElement>& elements() const { return mElements; }

    // Axial fill of the rectangle along the angle (degrees), clipped to it.
    void fillRect(QPainter& painter, const QRectF& rect, float angle) const;
    // Radial fill from a circle of radius 1 at the rectangle's centre out to half its shorter
    // side, the end colours going on beyond both circles.
    void radialFillRect(QPainter& painter, const QRectF& rect) const;
    void drawSwatchInRect(QPainter& painter, const QRectF& rect) const;

    // The axis of fillRect: from the start colour's end to the end colour's, just spanning
    // the rectangle.
    static QLineF axialEndPoints(const QRectF& rect, float angle);
    // The stops a QGradient needs to draw this gradient: the stops themselves when linear, else
    // colorAtPosition sampled along the axis.
    QGradientStops shadingStops() const;

    // The archived form: five numbers per stop (red, green, blue, alpha, position) under keys
    // the archive generates, then "ColorGradientElementCount" and "ColorGradientBlendingMode".
    ArchivedObject encodeWithCoder() const;
    // The gradient of an archived form; none, with a trace line, when the form is damaged
    // (wrong count, missing keys, values that are no numbers), never a part of it.
    static std::optional<ColorGradient> initWithCoder(const QVariant& archived);

    bool operator==(const ColorGradient&) const = default;

private:
    void paintShading(QPainter& painter, const QRectF& rect, QGradient& shading) const;
    ColorGradient(QList<ColorGradientElement> elements, BlendingMode mode);
    ColorGradient withElement(const ColorGradientElement& element) const;

    QList<ColorGradientElement> mElements;
    BlendingMode mBlendingMode = Linear;
};
