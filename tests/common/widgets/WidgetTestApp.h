#pragma once

class QApplication;

// The one QApplication of the widget tests, on the offscreen platform so that windows can be
// shown and grabbed without a display. Made on first use and kept until the program ends.
QApplication& widgetTestApp();
