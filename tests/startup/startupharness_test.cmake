# Runs the start-up harness as a process and checks, line by line in order, what start-up did:
# the probe (or the user's factor kept), the file hand-over, the style, palette, name, plug-in
# path and numeric locale, the shut-down hook and the event loop's result.
# Expects HARNESS and WORK_DIR; with XVFB_RUN, runs the X11 cases on a server of their own.
cmake_minimum_required(VERSION 3.25)

function(fail)
    message(FATAL_ERROR ${ARGN})
endfunction()

# Runs the harness with the given environment settings (before "--") and arguments (after it)
# and expects the given output lines in this order, each a regular expression.
function(expect_run)
    cmake_parse_arguments(PARSE_ARGV 0 run "" "" "ENV;ARGS;LINES")
    execute_process(COMMAND ${prefix} ${CMAKE_COMMAND} -E env --unset=QT_SCALE_FACTOR --unset=HARNESS_EARLY_FILE
                            QT_QPA_PLATFORM=offscreen ${run_ENV} ${HARNESS} ${run_ARGS}
                    WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE result OUTPUT_VARIABLE out
                    ERROR_VARIABLE err)
    if(NOT result EQUAL 3)
        fail("the event loop's result 3 was not returned (${result}):\n${out}\n${err}")
    endif()
    string(REPLACE "\n" ";" lines "${out}")
    set(rest "${lines}")
    foreach(expected IN LISTS run_LINES)
        set(found FALSE)
        while(rest)
            list(POP_FRONT rest line)
            if(line MATCHES "^${expected}$")
                set(found TRUE)
                break()
            endif()
        endwhile()
        if(NOT found)
            fail("missing, or out of order: \"${expected}\" in\n${out}")
        endif()
    endforeach()
    set(output "${out}" PARENT_SCOPE)
endfunction()

if(XVFB_RUN)
    # A full-HD screen: 1080 ÷ 1.5 is whole, so the factor is exact.
    # -noreset: the resource database must outlive the client that sets it.
    set(prefix ${XVFB_RUN} -a -s "-noreset -screen 0 1920x1080x24")
    file(MAKE_DIRECTORY ${WORK_DIR})
    # Mesa's software GL driver, which Qt's xcb platform would load, leaks at exit and is unloaded
    # before LeakSanitizer can name it; these widgets draw without GL.
    set(xcb QT_QPA_PLATFORM=xcb QT_XCB_GL_INTEGRATION=none)
    # No Xft.dpi: Xvfb's physical-size DPI is no desktop setting and changes nothing.
    expect_run(ENV ${xcb}
               LINES "resolution numbers are 1080 1080 1\\.000000 1\\.000000" "shown 1"
                     "scale factor 1 set by probe 1" "drawn at 1")
    # 150 %: Qt draws at a whole ratio of 2, the factor takes it back to 1.5.
    expect_run(ENV ${xcb} HARNESS_XFT_DPI=144
               LINES "resolution numbers are 720 1080 0\\.750000 2\\.000000" "shown 1"
                     "scale factor 0\\.75 set by probe 1" "drawn at 1\\.5")
    expect_run(ENV ${xcb} HARNESS_XFT_DPI=120
               LINES "resolution numbers are 864 1080 1\\.250000 1\\.000000" "shown 1"
                     "scale factor 1\\.25 set by probe 1" "drawn at 1\\.25")
    return()
endif()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/sub)
file(WRITE "${WORK_DIR}/first file.png" "x")
file(WRITE ${WORK_DIR}/second.snf "x")

set(state
    "name org\\.strenna\\.Strenna"
    "style fusion"
    "alternate base #404040"
    "system plug-ins 1"
    "numeric C"
    "drop /late/dropped\\.png"
    "shut down while shown 1")

# Probed under a comma-decimal locale (the offscreen platform is no desktop with a scale of its
# own); the launcher's files come first, the early event last.
expect_run(ENV LC_ALL=de_DE.UTF-8 "HARNESS_EARLY_FILE=/early/handed over.snf"
           ARGS "first file.png" missing.png sub -x
           LINES "resolution numbers are [0-9]+ [0-9]+ 1\\.000000 1\\.000000"
                 "ask" "open /early/handed over\\.snf replace"
                 "shown 1" "scale factor 1 set by probe 1" ${state})
if(output MATCHES "open ${WORK_DIR}")
    fail("an earlier file was opened too:\n${output}")
endif()

# The user's factor is kept and no probe runs; the last existing argument is opened.
expect_run(ENV QT_SCALE_FACTOR=1.25
           ARGS "first file.png" second.snf missing.png
           LINES "ask" "open ${WORK_DIR}/second\\.snf replace" "shown 1"
                 "scale factor 1\\.25 set by probe 0"
                 ${state})
if(output MATCHES "resolution numbers")
    fail("the probe ran although QT_SCALE_FACTOR was set:\n${output}")
endif()

# Nothing handed over: no question. Qt's own options reach the real application object although
# the probe's took them out of its argument list.
expect_run(ENV QT_QPA_PLATFORM= DISPLAY=:9999 ARGS -platform offscreen LINES "shown 1" "scale factor 1 set by probe 1" ${state})
if(output MATCHES "(^|\n)ask")
    fail("asked about unsaved changes with nothing to open:\n${output}")
endif()
