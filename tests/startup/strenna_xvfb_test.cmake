# Starts the real editor on X servers of its own, with a data folder of its own and seeded
# preferences (so that no start-up box appears), once without a desktop scale and once at 150 %:
# the window must map, close on WM_DELETE_WINDOW with exit code 0 and write its preferences.
# Screenshots go under the artefacts folder for review, never as goldens.
# Expects STRENNA, DRIVER, XVFB_RUN, WORK_DIR and ARTEFACTS.
cmake_minimum_required(VERSION 3.25)

function(fail)
    message(FATAL_ERROR ${ARGN})
endfunction()

file(MAKE_DIRECTORY ${ARTEFACTS})

# name, Xft.dpi (0: none), the probe's factor and ratio, the window in device pixels.
function(run_case name dpi factor ratio size)
    set(dir ${WORK_DIR}/${name})
    file(REMOVE_RECURSE ${dir})
    set(data ${dir}/data/org.strenna.Strenna)
    file(MAKE_DIRECTORY ${data})
    file(WRITE ${data}/Preferences.xml
         "<PreferencesVersion type=\"int\">1</PreferencesVersion>\n"
         "<NewFeaturesPopupVersion type=\"int\">43</NewFeaturesPopupVersion>\n"
         "<WindowWidth type=\"int\">800</WindowWidth>\n"
         "<WindowHeight type=\"int\">600</WindowHeight>\n")
    set(shot ${ARTEFACTS}/strenna_${name}.png)
    execute_process(
        COMMAND ${XVFB_RUN} -a -s "-noreset -screen 0 1920x1080x24"
                ${CMAKE_COMMAND} -E env --unset=QT_SCALE_FACTOR XDG_DATA_HOME=${dir}/data
                QT_QPA_PLATFORM=xcb QT_XCB_GL_INTEGRATION=none
                ${DRIVER} ${STRENNA} ${dir}/stdout.txt ${shot} ${dpi}
        RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
    file(READ ${dir}/stdout.txt printed)
    message(STATUS "${name}:\n${out}${printed}")
    if(NOT result EQUAL 0)
        fail("${name}: the editor did not map, close and exit cleanly (${result}):\n${out}\n${err}")
    endif()
    if(NOT printed MATCHES "resolution numbers are [0-9]+ [0-9]+ ${factor} ${ratio}")
        fail("${name}: expected the factor ${factor} at ratio ${ratio}:\n${printed}")
    endif()
    if(NOT out MATCHES "window ${size}\n")
        fail("${name}: expected a window of ${size} device pixels:\n${out}")
    endif()
    file(READ ${data}/Preferences.xml written)
    foreach(key "<WindowWidth type=\"int\">800</WindowWidth>" "<PaintColor type=\"string\">"
                "<DrawGrids type=\"bool\">1</DrawGrids>")
        string(FIND "${written}" "${key}" at)
        if(at LESS 0)
            fail("${name}: the preferences were not written at exit (${key}):\n${written}")
        endif()
    endforeach()
endfunction()

# Without Xft.dpi nothing scales; at 144 dpi Qt draws at ratio 2 and the factor takes it to 1.5.
run_case(plain 0 "1\\.000000" "1\\.000000" "800 x 600")
run_case(scaled 144 "0\\.750000" "2\\.000000" "1200 x 900")
