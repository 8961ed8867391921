#pragma once

class RunErrorHost;

// The end-of-run report of the engines' kept error text: the failed files and the verification
// warnings are counted and named in the session logs, with the folders that could not be read.
class RunErrorReport {
public:
    explicit RunErrorReport(RunErrorHost& host) : mHost(host) {}

    void write();

private:
    RunErrorHost& mHost;
};
