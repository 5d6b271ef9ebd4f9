# Run by "cmake --install" and by CPack: writes the systemd units for the prefix of this
# installation and puts them where systemd looks. Debian 12 keeps the units of its
# packages in /lib/systemd/system; systemd also reads <prefix>/lib/systemd/system.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(unit_dir /lib/systemd/system)
else()
    set(unit_dir ${CMAKE_INSTALL_PREFIX}/lib/systemd/system)
endif()
set(TIDEWELLD ${CMAKE_INSTALL_PREFIX}/${TIDEWELL_BINDIR}/tidewelld)
foreach(unit tidewelld.service tidewelld@.service)
    configure_file(${TIDEWELL_PACKAGING_DIR}/${unit}.in ${TIDEWELL_UNIT_OUT}/${unit} @ONLY)
    file(INSTALL ${TIDEWELL_UNIT_OUT}/${unit} DESTINATION ${unit_dir})
endforeach()
