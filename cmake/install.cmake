# cmake --install: the application, kestix-xafs, the Japanese catalog, a
# desktop entry and the logo as its icon, in the GNU directories under
# CMAKE_INSTALL_PREFIX. CPack makes a Debian package of the same files
# (cpack -G DEB in the build folder), installed under /usr.
include(GNUInstallDirs)

install(TARGETS kestixXAFS kestix-xafs RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/resources/kestixXAFS.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/resources/images/Kestix_XAFS_DB-a35.png
  DESTINATION ${CMAKE_INSTALL_DATADIR}/pixmaps RENAME kestixXAFS.png)
# Under the package's name, as Debian keeps documentation.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kestixxafs/docs)
install(FILES ${CMAKE_SOURCE_DIR}/README.md
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kestixxafs)

set(CPACK_PACKAGE_NAME "kestixxafs")
set(CPACK_PACKAGE_VENDOR "kestixXAFS")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "XAFS spectra: repository search, normalisation and similarity ranking")
set(CPACK_PACKAGE_DESCRIPTION
  "kestixXAFS searches the XAFS collection of the Kestix repository, downloads and normalises the spectra found, and ranks them by similarity to a target; kestix-xafs does the same on the command line and plots spectra to PNG, SVG or PDF.")
set(CPACK_PACKAGE_CONTACT "kestixXAFS developers <kestixxafs@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The programs without their debugging symbols.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION "science")
# The library packages the programs link, found by dpkg-shlibdeps (dpkg-dev).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The Japanese interface needs a font with Japanese glyphs.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk")
# Qt's own texts (file dialogs, dialog buttons) in the Japanese interface.
string(APPEND CPACK_DEBIAN_PACKAGE_RECOMMENDS ", qt6-translations-l10n")
include(CPack)
