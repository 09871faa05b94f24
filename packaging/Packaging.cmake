# Installation of the desktop program (menu entry, icons, AppStream metadata,
# manual page) and its Debian package, built with `cpack -G DEB`.
include(GNUInstallDirs)

set(SIDEREON_APP_ID io.github.sidereon.Sidereon)
set(SIDEREON_HOMEPAGE https://github.com/sidereon/sidereon)
set(SIDEREON_SCREENSHOT_URL https://raw.githubusercontent.com/sidereon/sidereon/main/docs/screenshot.png)
set(SIDEREON_MAINTAINER "The sidereon developers <sidereon@users.noreply.github.com>")

# The picture types the program opens. The desktop entry and the AppStream
# metadata are both generated from this one list; the PictureFormats tests
# keep it equal to the format table in imageio/pictureformats.cpp.
set(SIDEREON_MIME_TYPES
  image/jpeg
  image/bmp
  image/png
  image/tiff
  image/fits
  application/fits
  image/x-canon-cr2
  image/x-canon-cr3
  image/x-nikon-nef
  image/x-sony-arw
  image/x-fuji-raf
  image/x-olympus-orf
  image/x-panasonic-rw2
  image/x-pentax-pef
  image/x-adobe-dng
)

# Installed directories get 0755 whatever the umask of whoever installs or
# packages; files get 0644 and the program 0755 from install() itself.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE
  GROUP_READ GROUP_EXECUTE
  WORLD_READ WORLD_EXECUTE)

set(_pkg_src ${CMAKE_CURRENT_LIST_DIR})
set(_pkg_out ${PROJECT_BINARY_DIR}/packaging)

list(JOIN SIDEREON_MIME_TYPES ";" SIDEREON_DESKTOP_MIME_TYPES)
string(APPEND SIDEREON_DESKTOP_MIME_TYPES ";")
set(_media_types "")
foreach(_type IN LISTS SIDEREON_MIME_TYPES)
  list(APPEND _media_types "    <mediatype>${_type}</mediatype>")
endforeach()
list(JOIN _media_types "\n" SIDEREON_METAINFO_MEDIA_TYPES)

configure_file(${_pkg_src}/${SIDEREON_APP_ID}.desktop.in
               ${_pkg_out}/${SIDEREON_APP_ID}.desktop @ONLY)
configure_file(${_pkg_src}/${SIDEREON_APP_ID}.metainfo.xml.in
               ${_pkg_out}/${SIDEREON_APP_ID}.metainfo.xml @ONLY)
configure_file(${_pkg_src}/sidereon.1.in ${_pkg_out}/sidereon.1 @ONLY)
configure_file(${_pkg_src}/sidereon-cli.1.in ${_pkg_out}/sidereon-cli.1 @ONLY)
configure_file(${_pkg_src}/debian/changelog.in ${_pkg_out}/changelog @ONLY)
configure_file(${_pkg_src}/debian/copyright ${_pkg_out}/copyright @ONLY)

# The manual page and the changelog are installed compressed. They only
# change when CMake reconfigures (configure_file above tracks their sources),
# so they are compressed here rather than by a build step: building the
# program alone is then enough to install. -n keeps the archive free of
# names and times, so equal inputs give equal bytes.
find_program(SIDEREON_GZIP gzip REQUIRED)
foreach(_doc sidereon.1 sidereon-cli.1 changelog)
  execute_process(COMMAND ${SIDEREON_GZIP} -9n -c ${_pkg_out}/${_doc}
                  OUTPUT_FILE ${_pkg_out}/${_doc}.gz
                  RESULT_VARIABLE _gzip_result)
  if(NOT _gzip_result EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${_pkg_out}/${_doc}")
  endif()
endforeach()

install(TARGETS sidereon sidereon-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The names a capture program is given as "the ASTAP executable": links to
# sidereon-cli outside the PATH, so that ASTAP's own package can be
# installed beside this one.
install(CODE "
  file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/sidereon\")
  foreach(_name astap astap_cli)
    file(CREATE_LINK ../../bin/sidereon-cli
         \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/sidereon/\${_name}\" SYMBOLIC)
  endforeach()")
install(FILES ${_pkg_out}/${SIDEREON_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_pkg_out}/${SIDEREON_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${_pkg_src}/icons/hicolor
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons
        FILES_MATCHING PATTERN "*.png" PATTERN "*.svg")
install(FILES ${_pkg_out}/sidereon.1.gz ${_pkg_out}/sidereon-cli.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${_pkg_out}/copyright ${_pkg_out}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package. A native package: the version is the project's own,
# so the file is sidereon_<version>_<arch>.deb and the changelog is
# changelog.gz.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sidereon)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The sidereon developers")
set(CPACK_PACKAGE_CONTACT "${SIDEREON_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "measure celestial coordinates on a photograph of the sky")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SIDEREON_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_HOMEPAGE_URL ${SIDEREON_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window texts are Chinese; without a CJK font they show as boxes.
# Solve runs astrometry.net's solve-field on its Tycho-2 index files: those
# for fields of about 1 to 30 degrees come recommended, those for narrower
# fields (down to about 20') are offered, and GNU parallel for batches of
# the command line.
set(SIDEREON_DEBIAN_RECOMMENDS
  "fonts-noto-cjk | fonts-wqy-microhei | fonts-wqy-zenhei"
  astrometry.net
  astrometry-data-tycho2-10-19)
set(SIDEREON_DEBIAN_SUGGESTS
  astrometry-data-tycho2-07
  astrometry-data-tycho2-08
  astrometry-data-tycho2-09
  parallel)
list(JOIN SIDEREON_DEBIAN_RECOMMENDS ", " CPACK_DEBIAN_PACKAGE_RECOMMENDS)
list(JOIN SIDEREON_DEBIAN_SUGGESTS ", " CPACK_DEBIAN_PACKAGE_SUGGESTS)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# CPack puts the summary above this as the synopsis line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Sidereon gives the right ascension and declination of any point on a
picture of a star field. Open the picture, click three stars whose
coordinates you know and type them in; Sidereon derives the plate scale
from them.

From then on every click on the picture adds the sky position of the
pointed pixel as a numbered line to an editable report, and the position
under the mouse is shown live. Reports are saved as GBK text with CR LF
line ends.

sidereon-cli plate solves and measures pictures without a display, for
scripts, batches under GNU parallel and capture programs that call ASTAP's
command line.")

include(CPack)
