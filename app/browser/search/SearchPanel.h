#pragma once

#include "LocalFileList.h"
#include "RemoteSearchJob.h"
#include "SearchPanelState.h"
#include "SearchResultsModel.h"

#include <QObject>
#include <QPointer>

#include <optional>

class DatabaseSearchJob;

// The search panel's decisions, without a window: opening over the main window for the account,
// searching the server or the file-list database, stopping, the ticked rows each action takes,
// the case choice and the recent searches. The window (SearchController) renders state() and the
// rows of model(), and calls the operations below for its controls.
//
// The trash mode, the folder searched below and the pattern belong to one opening: they travel
// with each search and each action as values and are cleared on every way the panel closes (Done,
// the close button, Escape, the window's close box), so a later delete in the browser never takes
// a trash mode left behind.
class SearchPanel : public QObject {
    Q_OBJECT
public:
    // What the panel needs of the logged-in account, taken when it opens.
    struct Account {
        RemoteSearchJob::Setup setup;
        // Searches are answered from the file-list database.
        std::optional<LocalFileList> database;
        bool showMachineName = true;
        QString defaultsPath;
    };

    struct Opening {
        bool trash = false;
        bool searchSelectedFolder = false;
        QString selectedFolder;
        QString text;
    };

    // An action on the ticked rows, with the mode of the opening it was asked in.
    struct Action {
        enum class Kind { Delete, Restore, MoveBack };
        Kind kind = Kind::Delete;
        QStringList paths;
        bool trash = false;
    };

    static const QString kTrashNotice;

    explicit SearchPanel(QObject* parent = nullptr);
    ~SearchPanel() override;

    SearchResultsModel& model() { return mModel; }
    const SearchPanelState& state() const { return mState; }
    bool isTrash() const { return mOpening.trash; }
    bool searchSelectedFolder() const { return mOpening.searchSelectedFolder; }

    void open(const Account& account, const Opening& opening);
    // The Search/Stop button and the field's return: a running search stops, else the text is
    // searched (a text of blanks does nothing).
    void performSearch(const QString& text);
    // Done: the search stops, the rows go, the modes are cleared and the panel closes.
    void done();
    // The close button, Escape and the window's close box: the same, without touching the rows.
    void closePanel();
    void setIgnoreCase(bool ignore);
    void clearRecent();
    void chooseRecent(const QString& text);
    void selectAll(bool checked);
    void alertShown();
    // The ticked rows for an action; none (and an alert) when there are no rows or none is ticked.
    std::optional<Action> actionOnTicked(Action::Kind kind);
    // The user confirmed the action (a delete) or asked for it: it goes to the application.
    void confirmAction(const Action& action);
    // The user confirmed emptying the trash: the panel closes first.
    void confirmEmptyTrash();
    // The versions of the row's file, from the table's context menu.
    void showVersionHistory(int row);

signals:
    void stateChanged(const SearchPanelState& state);
    // The recent searches changed: the main window's menu is rebuilt too.
    void recentSearchesChanged();
    void closed();
    void actionRequested(const SearchPanel::Action& action);
    void emptyTrashRequested();
    void versionHistoryRequested(const QString& path);

private:
    void startServerSearch(const QString& text);
    void startDatabaseSearch(const QString& text);
    void stopSearch();
    void searchDidFinish(bool tryLater);
    void close();
    void render();
    void showAlert(const QString& text);

    SearchResultsModel mModel;
    SearchPanelState mState;
    Account mAccount;
    Opening mOpening;
    QPointer<RemoteSearchJob> mServerSearch;
    QPointer<DatabaseSearchJob> mDatabaseSearch;
};
