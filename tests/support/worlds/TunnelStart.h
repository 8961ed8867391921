#pragma once

#include "SslTunnel.h"

#include <QString>

// Starts a tunnel and waits, from the event loop, until its start has ended: true once it
// listens, else false with the reason in problem.
bool startTunnelAndWait(SslTunnel& tunnel, const StunnelConfiguration::Settings& settings,
                        QString* problem = nullptr);
