#pragma once

class QApplication;

// The one QApplication of the daemon's test program, on the offscreen platform so that panels
// can be shown and grabbed without a display. Made on first use and kept until the program
// ends; every test that needs an event loop, a timer or a widget calls this first.
QApplication& daemonTestApp();
