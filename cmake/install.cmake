# cmake --install: the programs (stripped unless KX_INSTALL_STRIP is off),
# their man pages, the shell completion of kestix-xafs, the desktop entry
# with its hicolor icons and the XDI file type, the demo collection of
# kestix-repo, the Japanese catalog and the documents, in the GNU
# directories under CMAKE_INSTALL_PREFIX. CPack makes a Debian package of the
# same files (cpack -G DEB in the build folder), installed under /usr, with
# its copyright file and changelog; the maintainer is one setting,
# KX_MAINTAINER.
include(GNUInstallDirs)

set(KX_MAINTAINER "kestixXAFS maintainers <maintainers@kestixxafs.example>"
  CACHE STRING "The package's maintainer, as \"Name <address>\" (package, changelog, copyright)")
set(KX_COPYRIGHT_HOLDER "the kestixXAFS developers" CACHE STRING "Who holds the copyright of the programs")
set(KX_COPYRIGHT_YEARS "2026" CACHE STRING "The years of the copyright")
set(KX_LICENSE "other" CACHE STRING "The licence of the programs (a short name of the copyright format)")
set(KX_LICENSE_FILE "${CMAKE_SOURCE_DIR}/packaging/licence-not-chosen.txt"
  CACHE FILEPATH "The licence's text for the copyright file, each line starting with a blank")
set(KX_RELEASE_DATE "Mon, 21 Dec 2026 00:00:00 +0000"
  CACHE STRING "The date of this version, as the changelog writes it (RFC 2822)")
option(KX_INSTALL_STRIP "cmake --install strips the programs (as cmake --install --strip does)" ON)

# Stripping is decided when the install runs; --strip or
# -DCMAKE_INSTALL_DO_STRIP=0 given there still wins.
if(KX_INSTALL_STRIP)
  install(CODE "if(NOT DEFINED CMAKE_INSTALL_DO_STRIP)\n  set(CMAKE_INSTALL_DO_STRIP 1)\nendif()")
endif()

install(TARGETS kestixXAFS kestix-xafs kestix-repo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The painter of kestix-xafs plot, which kestix-xafs finds relative to itself.
install(TARGETS kestix-xafs-plot RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/kestixXAFS)

# Man pages and the changelog, compressed as Debian keeps them (gzip -n:
# the same bytes on every build).
find_program(KX_GZIP gzip REQUIRED)
set(kx_doc_build ${CMAKE_BINARY_DIR}/packaging)
file(READ ${KX_LICENSE_FILE} KX_LICENSE_TEXT)
string(STRIP "${KX_LICENSE_TEXT}" KX_LICENSE_TEXT)
set(KX_LICENSE_TEXT " ${KX_LICENSE_TEXT}")
configure_file(${CMAKE_SOURCE_DIR}/packaging/copyright.in ${kx_doc_build}/copyright @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${kx_doc_build}/changelog @ONLY)
set(kx_compressed)
foreach(source
    ${KX_CLI_GENERATED}/kestix-xafs.1
    ${CMAKE_SOURCE_DIR}/man/kestixXAFS.1
    ${CMAKE_SOURCE_DIR}/man/kestix-repo.1
    ${kx_doc_build}/changelog)
  get_filename_component(name ${source} NAME)
  add_custom_command(
    OUTPUT ${kx_doc_build}/${name}.gz
    COMMAND ${KX_GZIP} -9 -n -c ${source} > ${kx_doc_build}/${name}.gz
    DEPENDS ${source}
    VERBATIM)
  list(APPEND kx_compressed ${kx_doc_build}/${name}.gz)
endforeach()
add_custom_target(kx-compressed-docs ALL DEPENDS ${kx_compressed})
add_dependencies(kx-compressed-docs kestix-xafs-docs)
install(FILES ${kx_doc_build}/kestix-xafs.1.gz ${kx_doc_build}/kestixXAFS.1.gz ${kx_doc_build}/kestix-repo.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Shell completion, where bash-completion and zsh look for it.
install(FILES ${KX_CLI_GENERATED}/kestix-xafs.bash
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME kestix-xafs)
install(FILES ${KX_CLI_GENERATED}/_kestix-xafs DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)

# The desktop entry, its icon in every hicolor size and as SVG, and the
# XDI file type it opens.
install(FILES ${CMAKE_SOURCE_DIR}/resources/kestixXAFS.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size ${KX_ICON_SIZES})
  install(FILES ${KX_ICON_DIR}/${size}x${size}/apps/kestixXAFS.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/resources/icons/kestixXAFS.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_SOURCE_DIR}/resources/kestixXAFS-mime.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME kestixXAFS.xml)

# The demo collection that kestix-repo serves without a folder, and the
# configuration that points the window at it.
install(DIRECTORY ${KX_DEMO_COLLECTION_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/kestixXAFS/demo/collection)
install(FILES ${CMAKE_SOURCE_DIR}/demo/demo.cfg DESTINATION ${CMAKE_INSTALL_DATADIR}/kestixXAFS/demo)

# Under the package's name, as Debian keeps documentation.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kestixxafs/docs)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${kx_doc_build}/copyright ${kx_doc_build}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kestixxafs)

set(CPACK_PACKAGE_NAME "kestixxafs")
set(CPACK_PACKAGE_VENDOR "kestixXAFS")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "XAFS spectra: repository search, normalisation and similarity ranking")
set(CPACK_PACKAGE_DESCRIPTION
  "kestixXAFS searches the XAFS collection of the Kestix repository, downloads and\nnormalises the spectra found, and ranks them by similarity to a target;\nkestix-xafs does the same on the command line and plots spectra to PNG, SVG\nor PDF.")
set(CPACK_PACKAGE_CONTACT "${KX_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KX_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The programs without their debugging symbols.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION "science")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# The library packages the programs link, found by dpkg-shlibdeps (dpkg-dev).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The Japanese interface needs a font with Japanese glyphs.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk")
# Qt's own texts (file dialogs, dialog buttons) in the Japanese interface.
string(APPEND CPACK_DEBIAN_PACKAGE_RECOMMENDS ", qt6-translations-l10n")
# Folders of the package are root's and world-readable.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
