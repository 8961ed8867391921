#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// The scheduled run under way, kept in a small file of the daemon's from the run's start to its
// end. A daemon killed in the middle of a run leaves the file behind, and its next start closes
// that run as interrupted: the run's session log gets its verdict and the account its record.
// Only the daemon's main thread reads and writes it.
class UnfinishedRun {
public:
    struct Details {
        QString sessionFile;
        QString norvaneUser;
        QDateTime startTime;
    };

    explicit UnfinishedRun(const QString& path);

    bool begin(const Details& details) const;
    void end() const;
    // The run begun and not ended; none when there is none or the file is damaged.
    std::optional<Details> read() const;

private:
    QString mPath;
};
