#pragma once

#include "WMCommand.h"

// "SET_MACHINESTATE": the site marks the machine alive; the reply is all there is to it.
class WMCommandAlive : public WMCommand {
public:
    WMCommandAlive(const WMUser& user, const WMGetCGIData& data);

    QString PostXMLData() override;

private:
    const WMGetCGIData& mData;
};
