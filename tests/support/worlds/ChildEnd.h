#pragma once

#include <sys/types.h>

// Ends a child the fixture started: asked with SIGTERM first, so it can let go of its display or
// sockets, and killed when it has not ended within the grace time. Reaped either way; the pid is
// left at -1.
void endChild(pid_t& pid, int graceMs);
