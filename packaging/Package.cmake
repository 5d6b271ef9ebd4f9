# Installation ("cmake --install", GNU install dirs) and the Debian package ("make
# package": cpack -G DEB). Included from the top-level list, so CPack sees these values.
set(TIDEWELL_MAINTAINER "Tidewell developers <tidewell@example.org>"
    CACHE STRING "Maintainer named in the Debian package")
set(TIDEWELL_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
set(TIDEWELL_PACKAGING_OUT ${PROJECT_BINARY_DIR}/packaging)

install(TARGETS tidewell tidewelld RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The programs look beside themselves first, then here (see ProgramPaths).
install(DIRECTORY ${PROJECT_SOURCE_DIR}/lang/ DESTINATION ${CMAKE_INSTALL_DATADIR}/tidewell
        FILES_MATCHING PATTERN "*.lng")
# The service's first settings file, copied by the package's postinst.
install(FILES ${TIDEWELL_PACKAGING_DIR}/tidewell.ini
        DESTINATION ${CMAKE_INSTALL_DATADIR}/tidewell)
# Alert rules and an example configuration for the Prometheus that watches the recorders.
install(FILES ${TIDEWELL_PACKAGING_DIR}/prometheus/tidewell-rules.yml
        ${TIDEWELL_PACKAGING_DIR}/prometheus/tidewell-scrape.yml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/tidewell/prometheus)
install(FILES ${TIDEWELL_PACKAGING_DIR}/tidewell.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${TIDEWELL_PACKAGING_DIR}/tidewell.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# Manual pages and the changelog, compressed as Debian keeps them.
string(TIMESTAMP TIDEWELL_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${TIDEWELL_PACKAGING_DIR}/changelog.in ${TIDEWELL_PACKAGING_OUT}/changelog @ONLY)
set(compressed)
foreach(file ${TIDEWELL_PACKAGING_DIR}/tidewell.1 ${TIDEWELL_PACKAGING_DIR}/tidewelld.1
        ${TIDEWELL_PACKAGING_OUT}/changelog)
    get_filename_component(name ${file} NAME)
    add_custom_command(OUTPUT ${TIDEWELL_PACKAGING_OUT}/${name}.gz
        COMMAND gzip -9n -c ${file} > ${TIDEWELL_PACKAGING_OUT}/${name}.gz
        DEPENDS ${file})
    list(APPEND compressed ${TIDEWELL_PACKAGING_OUT}/${name}.gz)
endforeach()
add_custom_target(tidewell_docs ALL DEPENDS ${compressed})
install(FILES ${TIDEWELL_PACKAGING_OUT}/tidewell.1.gz ${TIDEWELL_PACKAGING_OUT}/tidewelld.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${TIDEWELL_PACKAGING_DIR}/copyright ${TIDEWELL_PACKAGING_OUT}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tidewell)

# The units name the installed program, so they are written when the prefix is known.
install(CODE "set(TIDEWELL_PACKAGING_DIR \"${TIDEWELL_PACKAGING_DIR}\")
    set(TIDEWELL_UNIT_OUT \"${TIDEWELL_PACKAGING_OUT}/units\")
    set(TIDEWELL_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
    include(\"${TIDEWELL_PACKAGING_DIR}/InstallUnits.cmake\")")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tidewell)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Quorvane)
set(CPACK_PACKAGE_CONTACT ${TIDEWELL_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "internet radio recorder")
set(CPACK_PACKAGE_DESCRIPTION
    "Quorvane Tidewell records up to 255 internet radio stations into one MP3 file
per station and clock hour. It watches every stream for lost connections and
silence, logs and mails each event, deletes old recordings, guards the disk and
serves a status page with remote start and stop. The package holds the desktop
program (tidewell) and the headless service (tidewelld).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
# Units go to /lib/systemd/system, outside the prefix.
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The maintainer scripts use adduser and deb-systemd-helper.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser, init-system-helpers (>= 1.54~)")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${TIDEWELL_PACKAGING_DIR}/deb/postinst
    ${TIDEWELL_PACKAGING_DIR}/deb/prerm ${TIDEWELL_PACKAGING_DIR}/deb/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
