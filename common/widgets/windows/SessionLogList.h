#pragma once

#include "SessionLogRecord.h"

#include <QAbstractTableModel>
#include <QByteArray>
#include <QList>
#include <QString>
#include <QTimeZone>
#include <QUrl>

#include <functional>
#include <optional>

// The session-log list that the daemon, the monitor and the application show: the logs of one
// folder, latest first, with the operations on the selected ones (open, delete). It is the
// table model the log-list windows show ("Description" and "StartTime" columns), and has no
// widget of its own: a log the desktop cannot open is handed to a viewer through
// logViewerRequested, and a log that vanished since the list was read is named through
// sessionLogMissing before the list is read again.
//
// A log's name is its operation word, a blank, and its start in the form " %m-%d-%Y-%H-%M-%S"
// that TSLogger::constructSessionFileNameforOperarion gives, or in the older form without
// seconds. Hidden names, names without a blank and names whose date parses in neither form are
// no logs. Names holding a line feed or bytes that are not UTF-8 are left out with a trace line.
class SessionLogList : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { DescriptionColumn, StartTimeColumn, ColumnCount };
    // The desktop's opener of a file; true when it took the file.
    using Opener = std::function<bool(const QUrl&)>;

    explicit SessionLogList(const QString& folder, QObject* parent = nullptr);

    const QList<SessionLogRecord>& sessionLogArray() const { return mRecords; }
    // Replaces the desktop's opener (QDesktopServices::openUrl, that is xdg-open).
    void setOpener(Opener opener);

    // Reads the folder again; a folder that is missing or unreadable gives an empty list.
    void reloadSessionLogs();
    // Opens the logs of the rows in ascending order with the desktop's opener; each one it does
    // not take goes to logViewerRequested.
    void openSelectedSessionLogs(const QList<int>& rows);
    // Removes the files of the rows; their rows leave the list, and a row whose file could not
    // be removed stays.
    void deleteSelectedSessionLogs(const QList<int>& rows);

    // The record of one entry of the folder, none when the name is no session log. Its start is
    // in the given zone, the system's unless the caller hands in the one it already holds.
    static std::optional<SessionLogRecord> recordForName(const QString& folder, const QByteArray& name,
                                                         const QTimeZone& zone = QTimeZone::systemTimeZone());
    // Puts the records in the list's order: the later start first, equal starts as they came.
    static void sortByDate(QList<SessionLogRecord>& records);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    void logViewerRequested(const QString& path);
    void sessionLogMissing(const QString& fileName);

private:
    QList<SessionLogRecord> readFolder() const;
    QList<int> validRows(QList<int> rows) const;

    QString mFolder;
    QList<SessionLogRecord> mRecords;
    Opener mOpener;
};
