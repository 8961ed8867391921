/*
 * Holds the state the share sheet shows and runs its two jobs, the contact list and the share
 * itself. The setters write into the form and go through update(), which works out the button
 * again and tells the view. open() starts from a fresh state, and share() checks the form before
 * it hands a copy to the job.
 */
#include "ShareSheet.h"

#include "ContactListJob.h"
#include "ShareJob.h"

ShareSheet::ShareSheet(QObject* parent) : QObject(parent) {}

ShareSheet::~ShareSheet() {
    delete mContacts;
    delete mShare;
}

void ShareSheet::open(const ShareRequest::Account& account, const QList<ShareRequest::Item>& items) {
    // Deleting the jobs of an earlier opening first keeps a late answer from landing in the new
    // state.
    close();
    mAccount = account;
    mState = State();
    mState.form.items = items;
    QStringList paths;
    for (const ShareRequest::Item& item : items)
        paths << item.path;
    mState.location = paths.join('\n');
    auto* contacts = new ContactListJob(account.server, account.user, account.brandA, this);
    mContacts = contacts;
    connect(contacts, &ContactListJob::finished, this, [this, contacts](const QStringList& list) {
        // The job is still emitting its signal here, so it may only be deleted later.
        contacts->deleteLater();
        mContacts = nullptr;
        mState.contacts = list;
        emit changed();
    });
    contacts->start();
    update();
}

void ShareSheet::update() {
    mState.shareEnabled = !mState.sharing && ShareRequest::canShare(mState.form);
    emit changed();
}

void ShareSheet::setTo(const QString& text) {
    mState.form.to = text;
    update();
}

void ShareSheet::setCc(const QString& text) {
    mState.form.cc = text;
    update();
}

bool ShareSheet::setPassword(const QString& typed) {
    bool cut = false;
    mState.form.sharePassword = ShareRequest::passwordAsTyped(typed, &cut);
    update();
    return cut;
}

void ShareSheet::setValidDays(const QString& days) {
    mState.form.validDays = days;
    update();
}

void ShareSheet::setDownloads(const QString& downloads) {
    mState.form.downloads = downloads;
    update();
}

void ShareSheet::setWriteEnabled(bool on) {
    mState.form.writeEnabled = on;
    // The upload option follows in both directions, so a separate choice for it has to be set
    // after this call.
    mState.form.uploadNewFile = on;
    update();
}

void ShareSheet::setUploadNewFile(bool on) {
    mState.form.uploadNewFile = on;
    update();
}

void ShareSheet::setImageGallery(bool on) {
    mState.form.imageGallery = on;
    update();
}

void ShareSheet::share() {
    // A job still held in mShare stops a second press from sending the mail twice.
    if (mShare || !ShareRequest::canShare(mState.form))
        return;
    const QString refusal = ShareRequest::refusal(mState.form);
    if (!refusal.isEmpty()) {
        emit alertRequested(refusal);
        return;
    }
    auto* job = new ShareJob(mAccount, mState.form, this);
    mShare = job;
    connect(job, &ShareJob::finished, this, [this, job](const ShareJob::Result& result) {
        job->deleteLater();
        // Cleared before closeRequested, since a receiver that calls close() would otherwise
        // delete the job during its own signal.
        mShare = nullptr;
        mState.sharing = false;
        update();
        emit closeRequested();
        emit alertRequested(result.alert);
    });
    // Set before start(), so that even an immediate answer finds the flag on and its reset is not
    // overwritten.
    mState.sharing = true;
    update();
    job->start();
}

void ShareSheet::close() {
    delete mContacts;
    mContacts = nullptr;
    delete mShare;
    mShare = nullptr;
    mState.sharing = false;
}
