# The ThreadSanitizer build (STRENNA_TSAN) runs only the tests of the parts that use threads, in
# executables of their own built from those test files: the parallel-for backend, rendering,
# colour conversion, the one-thread-identical effect checks, project files and their archives
# (packed and unpacked on every core), the HTTPS client and the version query on it, the
# time-lapse recorder, the exports (the export command's own tests and the scenario's), the
# scenario itself, and the bounded-time tests of hostile input (which must hold under the
# sanitizer's slowdown). Every report fails its test; tests/tsan.supp may name frames of Qt's
# libraries only.
set(TSAN_SUPPRESSIONS ${CMAKE_CURRENT_SOURCE_DIR}/tsan.supp)
set(TSAN_OPTIONS "suppressions=${TSAN_SUPPRESSIONS}:halt_on_error=1:exitcode=66:second_deadlock_stack=1")

add_custom_target(tsan_tests)

# One executable per library, from the listed test files (globs pick up files still to come).
function(strenna_tsan_executable name library)
    set(sources)
    foreach(pattern IN LISTS ARGN)
        file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${pattern})
        list(APPEND sources ${found})
    endforeach()
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE ${library} strenna_test_support)
    add_dependencies(tsan_tests ${name})
endfunction()

# One CTest entry per group of suites, so that a process starts once per group and not per test.
function(strenna_tsan_test name executable filter)
    set(labels tsan)
    set(platform offscreen)
    if(ARGV3 STREQUAL "XVFB")
        list(APPEND labels xvfb)
        set(platform xcb)
    endif()
    add_test(NAME TSan.${name} COMMAND $<TARGET_FILE:${executable}> --gtest_filter=${filter})
    # Qt's own event loop in place of GLib's: GLib's slice allocator, shared by Qt's threads, is
    # not instrumented either, and would be reported where no frame of Qt shows.
    set_tests_properties(TSan.${name} PROPERTIES LABELS "${labels}" TIMEOUT 600
        ENVIRONMENT "QT_QPA_PLATFORM=${platform};QT_NO_GLIB=1;TSAN_OPTIONS=${TSAN_OPTIONS}")
endfunction()

strenna_tsan_executable(std_core_tsan_tests std_core
    std_core/platform/parallel_test.cpp std_core/graphics/colormanager_test.cpp
    std_core/platform/https_test.cpp std_core/data/folderarchive_test.cpp)
target_link_libraries(std_core_tsan_tests PRIVATE PkgConfig::HTTPLIB PkgConfig::OPENSSL)
strenna_tsan_test(ParallelFor std_core_tsan_tests "ParallelFor.*")
strenna_tsan_test(ColorConversion std_core_tsan_tests "ColorManager*:ColorProfilesTool.*")
strenna_tsan_test(Https std_core_tsan_tests "Https*")
strenna_tsan_test(FolderArchive std_core_tsan_tests "FolderArchive.*")

if(TARGET core)
    strenna_tsan_executable(core_tsan_tests core
        core/documentrender_test.cpp core/imageeffect/effectpolicy_test.cpp
        core/imageeffect/majorityfilter_test.cpp core/imageeffect/imageeffectparticles_test.cpp
        core/imageeffect/imageeffectrepeat_test.cpp core/projectfile_test.cpp)
    strenna_tsan_test(DocumentRender core_tsan_tests "DocumentRender*")
    strenna_tsan_test(OneThreadIdentical core_tsan_tests
        "*EveryEffect.ResultsDoNotDependOnTheThreadCount/*:MajorityFilter.ThreadCountDoesNotMatter")
    # Project files are packed and unpacked on every core; ProjectFile.HostileFiles is timed too.
    strenna_tsan_test(ProjectFile core_tsan_tests "ProjectFile.*")
    strenna_tsan_test(HostileInputInTime core_tsan_tests
        "ImageEffectParticles.HostileSettingsStayBoundedAndDefined:Repeat.HugeCountsAndStepsEnd")
endif()

if(TARGET interface)
    strenna_tsan_executable(interface_tsan_tests interface
        interface/app/timelapserecorder_test.cpp interface/app/timelapsesession_test.cpp
        interface/app/versioncheck_test.cpp interface/app/export_test.cpp
        interface/app/scenario*_test.cpp)
    if(TARGET strenna_scenario)
        target_link_libraries(interface_tsan_tests PRIVATE strenna_scenario)
    endif()
    strenna_tsan_test(Timelapse interface_tsan_tests "Timelapse*")
    strenna_tsan_test(VersionQuery interface_tsan_tests "VersionQuery.*")
    strenna_tsan_test(Export interface_tsan_tests "Export*")
    strenna_tsan_test(Scenario interface_tsan_tests "Scenario.*")
    strenna_tsan_test(ScenarioExport interface_tsan_tests "ScenarioExport.*")

    strenna_tsan_executable(interface_xvfb_tsan_tests interface
        interface_xvfb/timelapse*_test.cpp interface_xvfb/scenario*_test.cpp)
    if(TARGET strenna_scenario)
        target_link_libraries(interface_xvfb_tsan_tests PRIVATE strenna_scenario)
    endif()
    strenna_tsan_test(XvfbTimelapse interface_xvfb_tsan_tests "XvfbTimelapse.*:TimelapseClose*" XVFB)
    strenna_tsan_test(ScenarioXvfb interface_xvfb_tsan_tests "ScenarioXvfb.*" XVFB)
endif()
