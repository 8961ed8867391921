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
    tests/app/backupset/BackupSetSizeListJobTest.cpp
    tests/app/browser/VersionHistoryTest.cpp
    tests/app/browser/search/RemoteSearchJobTest.cpp
    tests/app/browser/search/SearchResultsModelTest.cpp
    tests/app/changes/InterruptedDeleteRecoveryTest.cpp
    tests/app/changes/SyncShellTest.cpp
    tests/app/dragdrop/DropOperationTest.cpp
    tests/app/login/LoginFlowTest.cpp
    tests/app/login/OrkaKeyFilesTest.cpp
    tests/app/login/OrkaLoginTest.cpp
    tests/app/quota/OrkaQuotaCheckTest.cpp
    tests/common/base/SystemIdleTimerTest.cpp
    tests/common/database/NVDatabaseWrapperTest.cpp
    tests/common/files/BackupSetFileTest.cpp
    tests/common/files/DaemonPreferencesTest.cpp
    tests/common/files/DictionaryFileTest.cpp
    tests/common/files/PreferenceFileTest.cpp
    tests/common/files/QuotaFileTest.cpp
    tests/common/files/StateFileLinksTest.cpp
    tests/common/files/UserDefaultsTest.cpp
    tests/common/logs/OnlineLogControllerTest.cpp
    tests/common/logs/TSBackupProgressLoggerTest.cpp
    tests/common/logs/TSLoggerTest.cpp
    tests/common/run/ErrorTableTest.cpp
    tests/common/run/RunControllerTest.cpp
    tests/common/run/TwoEngineRunRestoreTest.cpp
    tests/common/run/lists/RunListFilesTest.cpp
    tests/common/run/output/RunOutputTest.cpp
    tests/common/schedule/EditSheetStateTest.cpp
    tests/common/schedule/NextRunRulesTest.cpp
    tests/common/schedule/NextTransferTimeTest.cpp
    tests/common/schedule/NorvaneSchedulerControllerTest.cpp
    tests/common/sizes/BackupSetSizeListTest.cpp
    tests/common/thumbnails/ThumbnailBackupManagerTest.cpp
    tests/common/thumbnails/ThumbnailGeneratorTest.cpp
    tests/common/tool/ClearKeyFileTest.cpp
    tests/common/tool/NorvaneProcessLibTest.cpp
    tests/common/widgets/windows/SchedulerWindowTest.cpp
    tests/daemon/controller/PowerHandlersTest.cpp
    tests/daemon/filelist/FileListRequestsTest.cpp
    tests/daemon/protection/ContinuousProtectionTest.cpp
    tests/e2e/app/BackupSetEndToEndTest.cpp
    tests/e2e/app/BackupSetTableEndToEndTest.cpp
    tests/e2e/app/FullRestoreEndToEndTest.cpp
    tests/e2e/app/InteractiveBackupEndToEndTest.cpp
    tests/e2e/app/InteractiveRestoreEndToEndTest.cpp
    tests/e2e/app/InteractiveThumbnailsEndToEndTest.cpp
    tests/e2e/app/InterruptedDeleteEndToEndTest.cpp
    tests/e2e/app/MainWindowControlsOnXTest.cpp
    tests/e2e/app/PreferencesEndToEndTest.cpp
    tests/e2e/app/RemoteSearchEndToEndTest.cpp
    tests/e2e/app/SyncCleanupEndToEndTest.cpp
    tests/e2e/app/VersionShareEndToEndTest.cpp
    tests/e2e/daemon/BackupDataSizeRunEndToEndTest.cpp
    tests/e2e/daemon/ContinuousProtectionEndToEndTest.cpp
    tests/e2e/daemon/FileListUpdateEndToEndTest.cpp
    tests/e2e/daemon/OnlineLogUploadTest.cpp
    tests/e2e/daemon/OrkaPrivateKeyRunEndToEndTest.cpp
    tests/e2e/daemon/ProxyEndToEndTest.cpp
    tests/e2e/daemon/SchedulerEndToEndTest.cpp
    tests/e2e/daemon/ThrottlePauseEndToEndTest.cpp
    tests/e2e/daemon/TwoEngineRunEndToEndTest.cpp
    tests/e2e/daemon/XattrThumbnailUploadTest.cpp
    tests/e2e/fixtures/MonitorEndToEnd.cpp
    tests/monitor/windows/MonitorTrayIconTest.cpp
    tests/platform/FileLockTest.cpp
    tests/platform/LoginItemsTest.cpp
    tests/platform/PropertyListTest.cpp
    tests/standins/SearchStandinTest.cpp
    tests/standins/StoredVersionsStandinTest.cpp
    tests/standins/TransferFaultTest.cpp
    tests/standins/TransferToolFileListTest.cpp
    tests/standins/TransferToolNamesTest.cpp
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
