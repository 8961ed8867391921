#pragma once

#include <QColor>
#include <QImage>
#include <QString>

#include <gtest/gtest.h>

class QWidget;

// What a widget test draws is saved under the build folder (screenshots/<name>.png) for a
// person to look at; the tests check a few pixels of it, never the whole image.
namespace Shots {

// The widget drawn at one device pixel per point, saved under the name.
QImage grab(QWidget& widget, const QString& name);
// The widget drawn over an opaque backdrop of that colour, as a screen would show a
// translucent window over it.
QImage grabOver(QWidget& widget, const QColor& backdrop, const QString& name);
void save(const QImage& image, const QString& name);

// Each component within the tolerance (0 to 255).
::testing::AssertionResult near(const QColor& actual, const QColor& expected, int tolerance = 2);
QColor grey(double white);

} // namespace Shots
