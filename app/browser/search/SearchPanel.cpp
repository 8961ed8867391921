/*
 * Keeps the whole visible state of the search panel in mState and sends it out with stateChanged()
 * after a change, while the found rows live in mModel. open() prepares the state for an account,
 * performSearch() starts a database or a server job, and both kinds end in searchDidFinish(). The
 * pointers to the current job tell whose signals still count. Deleting, restoring and emptying the
 * trash are not done here but requested by signals.
 */
#include "SearchPanel.h"

#include "DatabaseSearchJob.h"
#include "SearchDefaults.h"
#include "UserDefaults.h"

const QString SearchPanel::kTrashNotice =
    QStringLiteral("Files/folders present in Trash for more than 30 days will be automatically deleted.");

namespace {

const QString kSearch = QStringLiteral("Search");
const QString kTrashSearch = QStringLiteral("Trash Search");
const QString kStopSearch = QStringLiteral("Stop Search");

// MoveBack leaves the switch and takes the "move" at the end, which also gives the function a
// return value on every path.
QString actionWord(SearchPanel::Action::Kind kind) {
    switch (kind) {
    case SearchPanel::Action::Kind::Delete:
        return QStringLiteral("delete");
    case SearchPanel::Action::Kind::Restore:
        return QStringLiteral("restore");
    case SearchPanel::Action::Kind::MoveBack:
        break;
    }
    return QStringLiteral("move");
}

} // namespace

SearchPanel::SearchPanel(QObject* parent) : QObject(parent) {}

SearchPanel::~SearchPanel() = default;

void SearchPanel::open(const Account& account, const Opening& opening) {
    mAccount = account;
    // Kept for startServerSearch(), which takes the selected folder from it; close() empties it.
    mOpening = opening;
    const bool orka = account.setup.account.isOrka;
    // A classic account has no trash mode here, so the request for it is ignored.
    const bool trash = orka && opening.trash;
    mModel.setIsOrkaAccount(orka);
    mModel.setShowMachineName(account.showMachineName);
    const SearchDefaults defaults{UserDefaults(account.defaultsPath)};
    mState = {};
    mState.visible = true;
    mState.orka = orka;
    mState.trash = trash;
    mState.showIgnoreCase = orka;
    // A classic account neither reads nor stores the choice; its state just says true.
    mState.ignoreCase = orka ? defaults.ignoreCaseOrStoreDefault() : true;
    mState.searchButtonTitle = trash ? kTrashSearch : kSearch;
    mState.deleteButtonTitle = trash ? QStringLiteral("Delete Forever") : QStringLiteral("Delete");
    mState.deleteToolTip = trash
                               ? QStringLiteral("Delete the selected file(s) from your account permanently.")
                               : QStringLiteral("Delete the selected file(s) from your account.");
    mState.showTrashButtons = trash;
    mState.heading = trash ? kTrashNotice : QString();
    mState.recentSearches = defaults.recentSearches();
    mState.searchText = opening.text;
    render();
}

// The same button starts and stops: a call during a search ends that search and ignores the text,
// and a further call is needed to start a new one.
void SearchPanel::performSearch(const QString& text) {
    if (mState.searching) {
        stopSearch();
        searchDidFinish(false);
        return;
    }
    const QString typed = text.trimmed();
    if (typed.isEmpty())
        return;
    mModel.beginSearch(mState.trash);
    // Ticks are locked while rows still arrive; searchDidFinish() unlocks them.
    mModel.setChecksEditable(false);
    const SearchDefaults defaults{UserDefaults(mAccount.defaultsPath)};
    // Stored before the job starts, so a search that fails or is stopped is among the recent ones
    // too.
    defaults.remember(typed);
    mState.recentSearches = defaults.recentSearches();
    emit recentSearchesChanged();
    mState.searchText = typed;
    mState.searching = true;
    mState.searchButtonTitle = kStopSearch;
    render();
    // The database job gets the text alone; trash mode, selected folder and the case choice travel
    // with the server request.
    if (mAccount.database)
        startDatabaseSearch(typed);
    else
        startServerSearch(typed);
}

void SearchPanel::startServerSearch(const QString& text) {
    RemoteSearchJob::Request request;
    request.pattern = text;
    request.trash = mState.trash;
    request.searchSelectedFolder = mOpening.searchSelectedFolder;
    request.selectedFolder = mOpening.selectedFolder;
    request.ignoreCase = mState.ignoreCase;
    auto* job = new RemoteSearchJob(mAccount.setup, request, this);
    mServerSearch = job;
    connect(job, &RemoteSearchJob::rowsFound, this, [this, job](const QList<SearchRow>& rows) {
        // Calls already queued by a stopped job can still arrive after a new search has begun;
        // without this test its rows would mix with the new ones.
        if (job != mServerSearch)
            return;
        for (const SearchRow& row : rows)
            mModel.addSearchedObject(row);
    });
    connect(job, &RemoteSearchJob::searchingFolder, this, [this, job](const QString& folder) {
        if (job != mServerSearch)
            return;
        mState.searchingIn = "Searching in:\n" + folder;
        render();
    });
    connect(job, &RemoteSearchJob::finished, this, [this, job](const RemoteSearchJob::Result& result) {
        // Comes before the test, so a job that stopSearch() let go is freed as well. It is
        // deferred because the job is still emitting this signal.
        job->deleteLater();
        if (job != mServerSearch)
            return;
        mServerSearch = nullptr;
        if (result.outcome == RemoteSearchJob::Outcome::Maintenance)
            showAlert(RemoteSearchJob::kMaintenanceAlert);
        searchDidFinish(result.tryLater);
    });
    // The result needs no look: a new job refuses blank text only, and performSearch() has sent
    // that away already.
    job->start();
}

void SearchPanel::startDatabaseSearch(const QString& text) {
    auto* job = new DatabaseSearchJob(*mAccount.database, text, this);
    mDatabaseSearch = job;
    connect(job, &DatabaseSearchJob::rowsFound, this, [this, job](const QList<SearchRow>& rows) {
        if (job != mDatabaseSearch)
            return;
        for (const SearchRow& row : rows)
            mModel.addSearchedObject(row);
    });
    connect(job, &DatabaseSearchJob::finished, this, [this, job] {
        job->deleteLater();
        if (job != mDatabaseSearch)
            return;
        mDatabaseSearch = nullptr;
        searchDidFinish(false);
    });
    job->start();
}

// The job that runs is told to stop and let go: what it still hands over belongs to no search.
void SearchPanel::stopSearch() {
    if (mServerSearch)
        mServerSearch->cancel();
    if (mDatabaseSearch)
        mDatabaseSearch->cancel();
    // The job itself lives on as a child of the panel until its finished() arrives and the handler
    // deletes it.
    mServerSearch = nullptr;
    mDatabaseSearch = nullptr;
}

// Brings model, button and state back to rest. A stopped search comes here directly from the
// panel, since its own finished() is ignored by then.
void SearchPanel::searchDidFinish(bool tryLater) {
    mModel.finishSearch(tryLater);
    mModel.setChecksEditable(true);
    mState.searching = false;
    mState.searchingIn.clear();
    mState.searchButtonTitle = mState.trash ? kTrashSearch : kSearch;
    render();
}

// Unlike closePanel(), it also empties the list of found rows. The running search is let go first,
// so late rows cannot fill the cleared model.
void SearchPanel::done() {
    if (mState.searching) {
        stopSearch();
        searchDidFinish(false);
    }
    mModel.clearSearchedItems();
    close();
}

void SearchPanel::closePanel() {
    if (mState.searching) {
        stopSearch();
        searchDidFinish(false);
    }
    close();
}

void SearchPanel::close() {
    // The folder and the trash mode end with the panel, so the next open() starts without them.
    mOpening = {};
    mState.trash = false;
    mState.visible = false;
    render();
    emit closed();
}

void SearchPanel::setIgnoreCase(bool ignore) {
    SearchDefaults(UserDefaults(mAccount.defaultsPath)).setIgnoreCase(ignore);
    mState.ignoreCase = ignore;
    render();
}

void SearchPanel::clearRecent() {
    SearchDefaults(UserDefaults(mAccount.defaultsPath)).clearRecent();
    mState.recentSearches.clear();
    emit recentSearchesChanged();
    render();
}

// Fills in the text but starts no search.
void SearchPanel::chooseRecent(const QString& text) {
    mState.searchText = text;
    render();
}

void SearchPanel::selectAll(bool checked) {
    mModel.setAllChecked(checked);
}

void SearchPanel::alertShown() {
    // mState is sent whole each time, so an alert left in it would go out again with the next
    // render().
    mState.alert.clear();
}

// Returns what is to be confirmed, or nothing after an alert that names the reason: no rows at
// all, or rows without a tick. Deletion takes its paths from a list of its own in the model.
std::optional<SearchPanel::Action> SearchPanel::actionOnTicked(Action::Kind kind) {
    if (mModel.rowCount() == 0) {
        showAlert("There are no items to " + actionWord(kind) + ".");
        return std::nullopt;
    }
    const QStringList paths =
        kind == Action::Kind::Delete ? mModel.tickedPathsForDeletion() : mModel.tickedPaths();
    if (paths.isEmpty()) {
        showAlert("Select the file(s)/folder(s) to " + actionWord(kind) + ".");
        return std::nullopt;
    }
    // The trash mode travels in the action, because close() sets it to false and a later
    // confirmation could no longer read it from the state.
    return Action{kind, paths, mState.trash};
}

void SearchPanel::confirmAction(const Action& action) {
    emit actionRequested(action);
}

void SearchPanel::confirmEmptyTrash() {
    // Closing first stops a search that runs, so listeners get closed() before the request to
    // empty the trash.
    closePanel();
    emit emptyTrashRequested();
}

void SearchPanel::showVersionHistory(int row) {
    // The range is tested before the model is asked, so a call without a selected row, such as -1,
    // does nothing.
    if (row >= 0 && mModel.versionMenuEnabled(row))
        emit versionHistoryRequested(mModel.rowAt(row).path);
}

void SearchPanel::showAlert(const QString& text) {
    mState.alert = text;
    render();
}

void SearchPanel::render() {
    emit stateChanged(mState);
}
