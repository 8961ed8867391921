#pragma once

#include <QString>
#include <QtGlobal>

// What every part of the backup-against-rsync program shares: the tree's shape, the goal, the
// accounts each side sends to, and times in seconds.
namespace backupbench {

inline constexpr int kFolders = 20;
inline constexpr int kSubfolders = 10;
inline constexpr int kPollMs = 5;
inline constexpr int kRunTimeoutSeconds = 900;
inline constexpr double kGoal = 1.3;
// The file-list writer's list size, and the wrapper's delay before it reports an engine's end.
inline constexpr int kListPaths = 950;
inline constexpr double kEngineEndNoticeSeconds = 1.0;
inline constexpr int kEngines = 2;
// The engine-end notice's one-second timer starts at most this long after the engine's end.
inline constexpr double kHandOverTimerGoalMs = 5.0;
inline const QString kDaemonUser = QStringLiteral("alice");
inline const QString kRsyncUser = QStringLiteral("bob");
inline const QString kListUser = QStringLiteral("carol");
inline const QString kOneListToolUser = QStringLiteral("dave");
inline const QString kOneListRsyncUser = QStringLiteral("erin");
inline const QString kOneListFilesFromUser = QStringLiteral("frank");
inline const QString kOneListNamedUser = QStringLiteral("grace");
inline const QString kPassword = QStringLiteral("bench-secret");

inline double seconds(qint64 milliseconds) {
    return double(milliseconds) / 1000.0;
}

} // namespace backupbench
