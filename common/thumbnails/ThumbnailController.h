#pragma once

#include "ThumbnailBackupHandler.h"
#include "ThumbnailControllerHandler.h"
#include "ThumbnailGenerator.h"
#include "Thumbnailhandler.h"

#include <QMutex>
#include <QString>
#include <QVariantMap>

#include <memory>

class ThumbnailBackupManager;

// The daemon hands every transferred file of a backup run to this controller, which remembers
// the images among them; when the run is reported it has the previews made into the run's
// thumbnail folder, uploads that folder to the account folder named by the "destination" user
// detail, deletes it and tells its owner. Generation and upload run on one worker thread.
//
// User details: "username", "password", "server", "port" (whole port argument), "isOrkaUser",
// "isDefaultKey", "privateKeyPath", "ExePath" (transfer tool), "destination" (account folder
// without its leading "/").
class ThumbnailController : public Thumbnailhandler, public ThumbnailBackupHandler {
public:
    // Empty user details and a generator with the boxes 800 x 800 and 150 x 150.
    ThumbnailController();
    // The same with the details, then initialiseWithsetDestinationFolder.
    ThumbnailController(const QString& folder, const QVariantMap& userDetails);
    // Waits for a running generation and upload.
    ~ThumbnailController() override;

    ThumbnailController(const ThumbnailController&) = delete;
    ThumbnailController& operator=(const ThumbnailController&) = delete;

    // Gives the folder to the generator and to the controller, deletes it and creates it
    // empty (mode 0700). A generation of this controller that still runs is waited for first,
    // so its folder is never deleted under it. A folder that is not absolute, or the root, is
    // refused (false) and nothing is deleted.
    bool initialiseWithsetDestinationFolder(const QString& folder);
    void setUserDetais(const QVariantMap& userDetails);
    void setDestinationFolder(const QString& folder);
    QString destinationFolder() const;
    // Not owned.
    void setDelegate(ThumbnailControllerHandler* delegate);
    void initialiseThumbnailGenerator();
    ThumbnailGenerator* thumbnailGenerator() const { return mThumbnailGenerator.get(); }

    // A transferred file: collected when it is a supported image.
    void checkAndConstructSourceFiles(const QString& path);
    // Starts the generation; the upload, the deletion and the owner's report follow on the
    // worker thread.
    void generateAndBackupThumbnails();
    // The run was cancelled: nothing of it is made or uploaded, and its working folder, with the
    // lists collected there, goes.
    void discard();
    // Waits until a started generation, upload and report have ended.
    void waitForOperation();

    void didThumbnailGeneratorStarted(ThumbnailGenerator* generator) override;
    void didThumbnailGeneratorFinished(ThumbnailGenerator* generator) override;
    void didThumbnailBackupStarted(ThumbnailBackupManager* manager) override;
    void didThumbnailBackupFinished(ThumbnailBackupManager* manager) override;

private:
    QVariantMap userDetails() const;

    std::unique_ptr<ThumbnailGenerator> mThumbnailGenerator;
    mutable QMutex mDetailsLock;
    QVariantMap mUserDetails;
    QString mDestinationFolder;
    ThumbnailControllerHandler* delegate = nullptr;
};
