#pragma once

// Which of the two brands this install is, as every program tells it: by the application name
// of the brand's configuration table.
class BrandIdentity {
public:
    // True for the Norvane brand, false for the Tessary brand.
    static bool isNorvaneApplication();
};
