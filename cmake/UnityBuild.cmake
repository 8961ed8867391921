# Sources are compiled in batches when CMAKE_UNITY_BUILD is on (the test command does, which
# cuts a build from a clean tree to a fraction). A batch is one translation unit, so the file-local
# helpers of its sources meet: these sources keep a helper whose name another source of their
# program uses as well, and are compiled on their own.
set(NORVANE_SEPARATE_SOURCES
    app/backupset/BackupSetModel_Tree.cpp
    app/browser/RemoteBrowser_VersionShare.cpp
    app/browser/RestoreSetModel.cpp
    app/changes/InterruptedDeleteRecovery.cpp
    app/changes/OrkaDeleteJob.cpp
    app/changes/RenameJob.cpp
    app/kit/windows/shots/OutlineShot.cpp
    common/database/NVDatabaseWrapper.cpp
    common/run/output/RunOutput.cpp
    common/schedule/NorvaneSchedulerController_Application.cpp
    common/schedule/NorvaneSchedulerController_Edit.cpp
    common/schedule/SchedulerModel.cpp
    common/sizes/NVFastFolderSizeCalculator.cpp
    common/sizes/NVSizeCalculator.cpp
    common/thumbnails/NVXattrBackupManager.cpp
    common/widgets/frames/HUDFrame.cpp
    common/widgets/frames/RoundedBox.cpp
    daemon/windows/ProgressView.cpp
    monitor/NorvaneMonitorController_StateFiles.cpp
    monitor/NorvaneMonitorController_WebManagement.cpp
    standins/transfer-tool/ClassicSizeRun.cpp
    standins/transfer-tool/ClassicUpload.cpp
    tests/appcore/BackupSetSizeListJobTest.cpp
    tests/appcore/DropOperationTest.cpp
    tests/appcore/OrkaKeyFilesTest.cpp
    tests/appcore/OrkaLoginTest.cpp
    tests/appcore/OrkaQuotaCheckTest.cpp
    tests/appcore/RemoteSearchJobTest.cpp
    tests/appcore/SearchResultsModelTest.cpp
    tests/daemon/ContinuousProtectionTest.cpp
    tests/daemon/FileListRequestsTest.cpp
    tests/daemon/PowerHandlersTest.cpp
    tests/database/NVDatabaseWrapperTest.cpp
    tests/e2e/BackupDataSizeRunEndToEndTest.cpp
    tests/e2e/BackupSetEndToEndTest.cpp
    tests/e2e/BackupSetTableEndToEndTest.cpp
    tests/e2e/ContinuousProtectionEndToEndTest.cpp
    tests/e2e/FileListUpdateEndToEndTest.cpp
    tests/e2e/FullRestoreEndToEndTest.cpp
    tests/e2e/InteractiveBackupEndToEndTest.cpp
    tests/e2e/InteractiveRestoreEndToEndTest.cpp
    tests/e2e/InteractiveThumbnailsEndToEndTest.cpp
    tests/e2e/InterruptedDeleteEndToEndTest.cpp
    tests/e2e/OnlineLogUploadTest.cpp
    tests/e2e/OrkaPrivateKeyRunEndToEndTest.cpp
    tests/e2e/PreferencesEndToEndTest.cpp
    tests/e2e/ProxyEndToEndTest.cpp
    tests/e2e/RemoteSearchEndToEndTest.cpp
    tests/e2e/SchedulerEndToEndTest.cpp
    tests/e2e/SyncCleanupEndToEndTest.cpp
    tests/e2e/ThrottlePauseEndToEndTest.cpp
    tests/e2e/TwoEngineRunEndToEndTest.cpp
    tests/e2e/VersionShareEndToEndTest.cpp
    tests/e2e/XattrThumbnailUploadTest.cpp
    tests/model/BackupSetSizeListTest.cpp
    tests/model/NextTransferTimeTest.cpp
    tests/model/NorvaneProcessLibTest.cpp
    tests/model/PreferenceFileTest.cpp
    tests/model/QuotaFileTest.cpp
    tests/model/SystemIdleTimerTest.cpp
    tests/model/TSLoggerTest.cpp
    tests/model/ThumbnailGeneratorTest.cpp
    tests/model/UserDefaultsTest.cpp
    tests/monitorwindows/MonitorTrayIconTest.cpp
    tests/platform/FileLockTest.cpp
    tests/platform/LoginItemsTest.cpp
    tests/platform/PropertyListTest.cpp
    tests/run/ErrorTableTest.cpp
    tests/run/RunControllerTest.cpp
    tests/run/RunListFilesTest.cpp
    tests/run/RunOutputTest.cpp
    tests/run/TwoEngineRunRestoreTest.cpp
    tests/standins/SearchStandinTest.cpp
    tests/standins/StoredVersionsStandinTest.cpp
    tests/standins/TransferFaultTest.cpp
    tests/standins/TransferToolFileListTest.cpp
    tests/standins/TransferToolNamesTest.cpp
    tests/widgets/SchedulerWindowTest.cpp
    webmanagement/SystemManger.cpp
    webmanagement/WMController.cpp
)
list(TRANSFORM NORVANE_SEPARATE_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/)
# A name left here after its source was moved or removed would keep nothing apart.
foreach(source IN LISTS NORVANE_SEPARATE_SOURCES)
    if(NOT EXISTS ${source})
        message(FATAL_ERROR "${source} is kept out of the unity batches but does not exist")
    endif()
endforeach()
set_source_files_properties(${NORVANE_SEPARATE_SOURCES}
    DIRECTORY app bench common common/database common/run common/thumbnails common/widgets daemon
              monitor platform resources standins tests uninstaller webmanagement
    PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
