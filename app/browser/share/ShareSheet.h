#pragma once

#include "ContactListJob.h"
#include "ShareJob.h"
#include "ShareRequest.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

// The share sheet without its window: the form it shows, the contacts its address fields
// complete from, and the share, each request a job. The window renders state() at every
// changed() and hands the user's edits to the setters; it closes at closeRequested() and shows
// alertRequested() texts over the main window.
class ShareSheet : public QObject {
    Q_OBJECT
public:
    struct State {
        ShareRequest::Form form;
        QStringList contacts;
        // The paths, one a line.
        QString location;
        bool shareEnabled = false;
        bool sharing = false;
    };

    explicit ShareSheet(QObject* parent = nullptr);
    ~ShareSheet() override;

    // A new form for the paths; the contact list is asked for at once.
    void open(const ShareRequest::Account& account, const QList<ShareRequest::Item>& items);
    const State& state() const { return mState; }

    void setTo(const QString& text);
    void setCc(const QString& text);
    // True when the typed password was cut, for the beep.
    bool setPassword(const QString& typed);
    void setValidDays(const QString& days);
    void setDownloads(const QString& downloads);
    // The upload-new-file box follows the write-enabled box.
    void setWriteEnabled(bool on);
    void setUploadNewFile(bool on);
    void setImageGallery(bool on);

    void share();
    void close();

signals:
    void changed();
    void alertRequested(const QString& text);
    void closeRequested();

private:
    void update();

    ShareRequest::Account mAccount;
    State mState;
    QPointer<ContactListJob> mContacts;
    QPointer<ShareJob> mShare;
};
