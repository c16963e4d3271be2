# The desktop integration's install rules, run as cmake -P by CTest: a staged install (DESTDIR)
# that the freedesktop tools accept and that refreshes nothing, and an install in place that
# refreshes the MIME and launcher databases of its prefix.
# Expects BUILD_DIR, WORK_DIR, DESKTOP_FILE_VALIDATE and UPDATE_MIME_DATABASE.
cmake_minimum_required(VERSION 3.25)

function(fail)
    message(FATAL_ERROR ${ARGN})
endfunction()

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT result EQUAL 0)
        fail("${ARGN} failed (${result}):\n${out}")
    endif()
    set(output "${out}" PARENT_SCOPE)
endfunction()

# One argument per line: a line of the file may hold semicolons, which a list would split.
function(expect_line file line)
    file(READ ${file} content)
    string(FIND "\n${content}" "\n${line}\n" at)
    if(at EQUAL -1)
        fail("${file} lacks the line \"${line}\":\n${content}")
    endif()
endfunction()

set(id org.strenna.Strenna)
file(REMOVE_RECURSE ${WORK_DIR})

# Staged, as a package build does it.
set(stage ${WORK_DIR}/stage)
run(${CMAKE_COMMAND} -E env DESTDIR=${stage}
    ${CMAKE_COMMAND} --install ${BUILD_DIR} --component desktop --prefix /usr)
set(share ${stage}/usr/share)
foreach(file applications/${id}.desktop mime/packages/${id}.xml)
    if(NOT EXISTS ${share}/${file})
        fail("not installed: ${file}")
    endif()
endforeach()
foreach(generated mime/mime.cache applications/mimeinfo.cache)
    if(EXISTS ${share}/${generated})
        fail("a staged install refreshed ${generated}")
    endif()
endforeach()

run(${DESKTOP_FILE_VALIDATE} ${share}/applications/${id}.desktop)
if(NOT output STREQUAL "")
    fail("desktop-file-validate complains:\n${output}")
endif()
set(desktop ${share}/applications/${id}.desktop)
expect_line(${desktop} "Type=Application")
expect_line(${desktop} "Name=Strenna")
expect_line(${desktop} "Exec=strenna %F")
expect_line(${desktop} "Icon=${id}")
expect_line(${desktop} "Categories=Graphics;2DGraphics;RasterGraphics;")
expect_line(${desktop}
    "MimeType=application/x-strenna-project;image/png;image/jpeg;image/tiff;image/gif;image/svg+xml;")

run(${UPDATE_MIME_DATABASE} ${share}/mime)
foreach(glob "project:*.snf" "project:*.pad" "palette:*.snp" "effects:*.snfx")
    expect_line(${share}/mime/globs2 "50:application/x-strenna-${glob}")
endforeach()

# Each icon the image tool drew is installed as a PNG of its folder's size.
foreach(n 48 128 256 512)
    set(icon ${share}/icons/hicolor/${n}x${n}/apps/${id}.png)
    if(NOT EXISTS ${icon})
        fail("icon missing: ${n}x${n}")
    endif()
    # The IHDR chunk's width and height, big-endian, at bytes 16 to 23.
    file(READ ${icon} header OFFSET 0 LIMIT 24 HEX)
    string(SUBSTRING "${header}" 0 16 signature)
    string(SUBSTRING "${header}" 32 8 width)
    string(SUBSTRING "${header}" 40 8 height)
    math(EXPR width "0x${width}")
    math(EXPR height "0x${height}")
    if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT width EQUAL n OR NOT height EQUAL n)
        fail("icon ${n}x${n} is ${width} x ${height} (${signature})")
    endif()
endforeach()

# In place: the prefix's databases know the editor afterwards.
set(prefix ${WORK_DIR}/prefix)
run(${CMAKE_COMMAND} -E env --unset=DESTDIR
    ${CMAKE_COMMAND} --install ${BUILD_DIR} --component desktop --prefix ${prefix})
expect_line(${prefix}/share/mime/globs2 "50:application/x-strenna-project:*.snf")
if(NOT EXISTS ${prefix}/share/mime/mime.cache)
    fail("the MIME database of ${prefix} was not refreshed")
endif()
file(READ ${prefix}/share/applications/mimeinfo.cache cache)
if(NOT cache MATCHES "application/x-strenna-project=${id}\\.desktop;")
    fail("the launcher database of ${prefix} does not offer the editor for projects:\n${cache}")
endif()
