# Nearly every source includes Qt's core headers, and parsing them is about a quarter of each
# batch's compile. Each target of more than a few sources parses them once into a precompiled
# header that its batches load instead. (The test programs' header holds gtest and the Qt printers
# too, tests/CMakeLists.txt.) Only the headers most sources use: a larger header costs every batch
# more to load than it saves the few that use the rest.
set(NORVANE_PRECOMPILED_HEADERS
    <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QList> <QMap> <QObject> <QString>
    <QStringList> <QTimer> <QVariant>)
# A precompiled header costs about a batch's compile of its own: a target of fewer sources would
# spend more on it than it saves.
set(NORVANE_PRECOMPILED_LEAST_SOURCES 12)

function(norvane_precompile_headers_below dir)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        get_target_property(reused ${target} PRECOMPILE_HEADERS_REUSE_FROM)
        if(NOT type MATCHES "^(STATIC_LIBRARY|EXECUTABLE)$" OR reused)
            continue()
        endif()
        get_target_property(sources ${target} SOURCES)
        list(FILTER sources INCLUDE REGEX "\\.cpp$")
        list(LENGTH sources count)
        if(count LESS NORVANE_PRECOMPILED_LEAST_SOURCES)
            continue()
        endif()
        target_precompile_headers(${target} PRIVATE ${NORVANE_PRECOMPILED_HEADERS})
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdir IN LISTS subdirs)
        norvane_precompile_headers_below(${subdir})
    endforeach()
endfunction()
norvane_precompile_headers_below(${PROJECT_SOURCE_DIR})
