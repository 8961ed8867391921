#pragma once

#include <QString>

class StandinWorld;

// The monitor's "Backup Now" of Alice's account ("alice_c") from the login the application
// recorded, run by the daemon with those credentials against the stand-ins: a file of her backup
// set must reach the account inside the folder (the account's top when it is empty) and the run
// must end well. Empty when it did; otherwise what went wrong.
QString backupNowReaches(StandinWorld& world, const QString& folder);
