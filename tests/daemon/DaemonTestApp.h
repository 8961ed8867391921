#pragma once

class QCoreApplication;

// The one application object of the daemon's test program. The core's tests have no widgets, so
// it is a QCoreApplication. Made on first use and kept until the program ends; every test that
// needs an event loop or a timer calls this first.
QCoreApplication& daemonTestApp();
