#pragma once

#include <QString>

#include <optional>

// One start of one engine as the run gathered it: which engine, whether it is the engine's first
// list of the run or a list handed over at load sharing, and the run's files and account values.
// The engine kind and the program's profile turn it into a command line.
struct EngineStart {
    enum class Way { FirstStart, LoadSharing };

    Way way = Way::FirstStart;
    // 1 or 2.
    int engine = 1;
    QString tool;
    QString sourceList;
    QString errorLog;
    QString cancelFile;
    QString tempFolder;
    // Whole options, as the throttle and proxy settings write them ("--bw-file=...", "--proxy=...").
    QString bandwidthOption;
    QString proxyOption;
    // Absent while the account uses the default key.
    std::optional<QString> privateKeyFile;
    QString user;
    QString server;
    bool tunnel = false;
    // The loopback port our own tunnel holds; empty while none listens, and the engine then
    // never starts through the tunnel.
    QString tunnelPort;
    // The run's own port option for an Orka engine (another one in local-server mode).
    QString orkaPortOption;
    // The account's multiple-computer switch as stored (absent when the account has none) and the
    // folder a multiple-computer backup goes to (empty when it has no usable one).
    std::optional<QString> multipleComputerSwitch;
    QString computerFolder;
    // A backup that keeps the paths as chosen goes to this destination path instead.
    std::optional<QString> relativeDestination;

    // A restore takes the names of its list from a remote folder into a local one.
    struct Restore {
        // The folder line of the engine's list.
        QString folder;
        // The local folder operand, as the tool is given it.
        QString target;
        bool fromSearchPanel = false;
    };
    // Absent for a backup.
    std::optional<Restore> restore;
};
