# Desktop integration: the launcher entry, the MIME package and the hicolor icons under share/,
# and the refresh of the desktop's MIME and launcher databases after an install in place.
include(GNUInstallDirs)

set(STRENNA_DESKTOP_ID org.strenna.Strenna)
set(STRENNA_DESKTOP_FILE ${PROJECT_BINARY_DIR}/desktop/${STRENNA_DESKTOP_ID}.desktop)
set(STRENNA_MIME_FILE ${PROJECT_BINARY_DIR}/desktop/${STRENNA_DESKTOP_ID}.xml)
configure_file(${PROJECT_SOURCE_DIR}/desktop/${STRENNA_DESKTOP_ID}.desktop ${STRENNA_DESKTOP_FILE}
               COPYONLY)
configure_file(${PROJECT_SOURCE_DIR}/desktop/${STRENNA_DESKTOP_ID}.xml ${STRENNA_MIME_FILE} COPYONLY)

install(FILES ${STRENNA_DESKTOP_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
        COMPONENT desktop)
install(FILES ${STRENNA_MIME_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
        COMPONENT desktop)

# The launcher icon sizes; the image tool writes one PNG per size.
set(STRENNA_HICOLOR_ICON_SIZES 48 128 256 512)

# Hook for the image tool's build rules: icon_folder holds <n>x<n>/apps/org.strenna.Strenna.png
# for every n of STRENNA_HICOLOR_ICON_SIZES (generated before install).
function(strenna_install_hicolor_icons icon_folder)
    foreach(n IN LISTS STRENNA_HICOLOR_ICON_SIZES)
        install(FILES ${icon_folder}/${n}x${n}/apps/${STRENNA_DESKTOP_ID}.png
                DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${n}x${n}/apps
                COMPONENT desktop)
    endforeach()
endfunction()

find_program(STRENNA_UPDATE_MIME_DATABASE update-mime-database)
find_program(STRENNA_UPDATE_DESKTOP_DATABASE update-desktop-database)

# A staged install (DESTDIR, as packagers do) leaves the databases to the package's own
# triggers; an install in place refreshes them, or file managers would not see the types until
# something else did. Deferred to the end of the top folder so that it runs after every rule.
function(strenna_install_database_refresh)
    set(data "\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}")
    install(CODE "
        if(\"\$ENV{DESTDIR}\" STREQUAL \"\")
            foreach(pair \"${STRENNA_UPDATE_MIME_DATABASE}|${data}/mime\"
                         \"${STRENNA_UPDATE_DESKTOP_DATABASE}|${data}/applications\")
                string(REPLACE \"|\" \";\" pair \"\${pair}\")
                list(GET pair 0 tool)
                list(GET pair 1 folder)
                if(tool MATCHES \"-NOTFOUND$\")
                    message(STATUS \"Not refreshed (tool missing): \${folder}\")
                    continue()
                endif()
                message(STATUS \"Refreshing: \${folder}\")
                execute_process(COMMAND \"\${tool}\" \"\${folder}\" RESULT_VARIABLE result)
                if(NOT result EQUAL 0)
                    message(WARNING \"\${tool} \${folder} failed: \${result}\")
                endif()
            endforeach()
        endif()"
        COMPONENT desktop)
endfunction()
cmake_language(DEFER CALL strenna_install_database_refresh)
