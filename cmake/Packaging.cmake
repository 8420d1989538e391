# Where an installed Orvo puts its files, and the Debian package made from them.
include(GNUInstallDirs)

set(orvo_packaging ${PROJECT_SOURCE_DIR}/packaging)

install(TARGETS orvo orvo-server orvo-cli orvo-formula RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The shipped data files: an installed program seeds the user's data folder from here.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/ DESTINATION ${CMAKE_INSTALL_DATADIR}/orvo
        PATTERN ".*" EXCLUDE)
# The language files go with the data files, so the user's program folder gets them too.
install(FILES ${orvo_lang_files} DESTINATION ${CMAKE_INSTALL_DATADIR}/orvo)
install(FILES ${orvo_packaging}/orvo.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${orvo_packaging}/orvo.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# PNG sizes of the icon, drawn from the SVG so the two never differ.
find_program(ORVO_RSVG_CONVERT rsvg-convert)
if(ORVO_RSVG_CONVERT)
  set(orvo_icon_pngs)
  foreach(size 16 24 32 48 64 128 256)
    set(png ${CMAKE_BINARY_DIR}/icons/${size}x${size}/orvo.png)
    add_custom_command(OUTPUT ${png}
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}
                       COMMAND ${ORVO_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${orvo_packaging}/orvo.svg
                       DEPENDS ${orvo_packaging}/orvo.svg
                       VERBATIM)
    list(APPEND orvo_icon_pngs ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  add_custom_target(orvo_icons ALL DEPENDS ${orvo_icon_pngs})
else()
  message(STATUS "rsvg-convert not found: the PNG icons are left out (scripts/setup.sh installs librsvg2-bin)")
endif()

# Manual pages, stamped with the version and gzipped as Debian keeps them.
set(orvo_man_pages)
foreach(page orvo orvo-server orvo-cli orvo-formula)
  set(src ${orvo_packaging}/man/${page}.1)
  set(gz ${CMAKE_BINARY_DIR}/man/${page}.1.gz)
  add_custom_command(OUTPUT ${gz}
                     COMMAND ${CMAKE_COMMAND} -DIN=${src} -DOUT=${gz} -DVERSION=${PROJECT_VERSION} -P
                             ${PROJECT_SOURCE_DIR}/cmake/GzipManPage.cmake
                     DEPENDS ${src} ${PROJECT_SOURCE_DIR}/cmake/GzipManPage.cmake
                     VERBATIM)
  list(APPEND orvo_man_pages ${gz})
endforeach()
add_custom_target(orvo_man ALL DEPENDS ${orvo_man_pages})
install(FILES ${orvo_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvo)
set(CPACK_PACKAGE_VENDOR Orvo)
set(CPACK_PACKAGE_CONTACT "Orvo developers <orvo@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop trading terminal with a practice server")
set(CPACK_PACKAGE_DESCRIPTION
    "Orvo is a desktop trading terminal for retail over-the-counter trading of
currency pairs and commodity contracts: quotes, charts with indicators, orders,
positions, history and news. The package also holds orvo-server, a practice
server that speaks the same protocol, orvo-cli, a headless client for scripts,
and orvo-formula, which checks and runs indicator formulas.")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# Dependencies come from the binaries themselves (dpkg-shlibdeps), never from a list kept here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window texts are Chinese; without such a font they show as boxes.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-wqy-microhei)
include(CPack)
