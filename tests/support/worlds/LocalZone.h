#pragma once

#include <QtGlobal>

#include <ctime>

// The process's local zone for one case; every test program runs with TZ=UTC otherwise.
class LocalZone {
public:
    explicit LocalZone(const char* zone) { use(zone); }
    ~LocalZone() { use("UTC"); }
    LocalZone(const LocalZone&) = delete;
    LocalZone& operator=(const LocalZone&) = delete;

private:
    static void use(const char* zone) {
        qputenv("TZ", zone);
        tzset();
    }
};
