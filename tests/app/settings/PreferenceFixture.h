#pragma once

#include "PreferenceAccount.h"

class TempRoot;

// Alice's classic account with its four preference files inside the temporary root.
PreferenceAccount fixtureAccount(const TempRoot& root);
