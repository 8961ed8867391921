#pragma once

#include <QString>

// What the login window shows: the brand's title and link buttons, the fields and check boxes,
// whether a login is being checked, and whether the proxy settings are offered.
struct LoginWindowState {
    QString title;
    bool brandA = true;
    QString user;
    QString password;
    bool ssl = true;
    bool rememberPassword = true;
    bool connectOnLogin = true;
    bool checking = false;
    bool proxySettingsVisible = false;
    bool visible = false;
};
