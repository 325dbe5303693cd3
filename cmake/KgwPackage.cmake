# What an installation holds, and the Debian package made of it by CPack (`cpack -G DEB` in the build folder):
#   /usr/bin/KovraGW, /usr/bin/kovragw-ctl
#   /usr/lib/kovragw/        the three connector libraries (found there through ../lib/kovragw beside the executable)
#   /usr/lib/systemd/system/kovragw.service, and the template kovragw@.service for several gateways on one host
#   (the instance names the program folder under /var/lib/kovragw)
#   /usr/share/kovragw/translations/  the window's translations (found there through ../share/kovragw/translations)
#   the desktop file and the icon of the window, the README
# The package's version is the project's (project() in the top CMakeLists.txt); its library dependencies come from
# dpkg-shlibdeps. The maintainer scripts create the service user and its program folder /var/lib/kovragw.

set(KGW_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)

install(TARGETS kovragw-ctl RUNTIME DESTINATION bin)
if(KGW_WITH_UI)
    install(TARGETS KovraGW RUNTIME DESTINATION bin)
    install(FILES ${KGW_PACKAGING_DIR}/kovragw.desktop DESTINATION share/applications)
    install(FILES ${KGW_PACKAGING_DIR}/kovragw.svg DESTINATION share/icons/hicolor/scalable/apps)
    install(DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/translations/ DESTINATION share/kovragw/translations
            FILES_MATCHING PATTERN "*.qm")
endif()
install(TARGETS kovracon extcon LISEncryptionUtilsLIB LIBRARY DESTINATION lib/kovragw)
install(FILES ${KGW_PACKAGING_DIR}/kovragw.service ${KGW_PACKAGING_DIR}/kovragw@.service DESTINATION lib/systemd/system)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION share/doc/kovragw)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kovragw)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "KovraGW")
set(CPACK_PACKAGE_CONTACT "KovraGW maintainers <kovragw@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "unattended lab gateway between a hospital database and a laboratory")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "KovraGW moves lab orders from the Kovra hospital information system's database to a laboratory gateway database "
    "and the results back, by operator-defined table and column mappings. It runs as the systemd service kovragw "
    "(kovragw-ctl run) or as a window (KovraGW).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# useradd for the service user; everything the binaries link comes from dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "passwd")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${KGW_PACKAGING_DIR}/debian/postinst ${KGW_PACKAGING_DIR}/debian/prerm ${KGW_PACKAGING_DIR}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
