# The Debian package: `cpack -G DEB` in the build folder (scripts/package does it and checks
# the result).
#
# The program looks for Login.INI, its work folders, the skins and the public module library
# in its program folder, as at the hospitals. Installed, the program folder is
# /usr/lib/rarizirovu and is not writable by the operators, so /usr/bin/rarizirovu gives each
# operator a program folder of their own (RARIZIROVU_HOME) that holds their workstation files
# and links to the shared ones; /etc/rarizirovu holds the site's Login.INI that a new folder
# starts from.
include(GNUInstallDirs)

# Debian's layout: programs and libraries of a package of its own under /usr/lib/<package>.
set(RZ_PROGRAM_DIR lib/rarizirovu)

install(TARGETS rarizirovu rarizirovu-passwd rarizirovu-check rarizirovu-update
        RUNTIME DESTINATION ${RZ_PROGRAM_DIR})
install(TARGETS publicdll LIBRARY DESTINATION ${RZ_PROGRAM_DIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/skins/ DESTINATION ${RZ_PROGRAM_DIR}/skins)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/packaging/rarizirovu.sh
        DESTINATION bin RENAME rarizirovu)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/Login.INI DESTINATION /etc/rarizirovu)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/rarizirovu.desktop
        DESTINATION share/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/rarizirovu.svg
        DESTINATION share/icons/hicolor/scalable/apps)

# Debian wants its copyright file and a compressed change log in the documentation folder.
set(RZ_DOC_DIR share/doc/rarizirovu)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${RZ_DOC_DIR})
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/packaging/changelog.Debian.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging
  COMMAND gzip -n -9 -c ${PROJECT_SOURCE_DIR}/packaging/changelog
          > ${PROJECT_BINARY_DIR}/packaging/changelog.Debian.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog)
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/packaging/rarizirovu.1.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging
  COMMAND gzip -n -9 -c ${PROJECT_SOURCE_DIR}/packaging/rarizirovu.1
          > ${PROJECT_BINARY_DIR}/packaging/rarizirovu.1.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/rarizirovu.1)
add_custom_target(package_files ALL
  DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog.Debian.gz ${PROJECT_BINARY_DIR}/packaging/rarizirovu.1.gz)
install(FILES ${PROJECT_BINARY_DIR}/packaging/changelog.Debian.gz DESTINATION ${RZ_DOC_DIR})
install(FILES ${PROJECT_BINARY_DIR}/packaging/rarizirovu.1.gz DESTINATION share/man/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME rarizirovu)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "rarizirovu maintainers <maintainers@rarizirovu.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "medical-insurance cost audit for hospitals")
set(CPACK_PACKAGE_DESCRIPTION
  "The desktop program of a hospital's medical-insurance office: auditors check,\nitem by item, the costs charged to insured inpatients and outpatients before\nthey are settled with the insurance centres, compare the hospital's\nsettlements with the centres' spreadsheets, analyse insured costs, run\nstatistical reports and maintain who may audit and see what. It works on\nthe hospital information system's database.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt loads its platform plugin, its SQL drivers and its translations at run time: no linked
# library names them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "qt6-qpa-plugins, libqt6sql6-psql | libqt6sql6-odbc, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "odbc-postgresql, fonts-wqy-zenhei")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Login.INI under /etc is the site's: an upgrade keeps the administrator's edits.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/conffiles)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR OFF)
include(CPack)
