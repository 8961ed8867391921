#pragma once

#include <QPoint>
#include <QString>

// A drag with the first button from one place of the window to another (window coordinates), in
// steps a user's hand would make, so that the toolkit sees a drag start and the target under the
// pointer; driven with xdotool on the test's own X display.
void dragBetween(const QString& window, const QPoint& from, const QPoint& to);
