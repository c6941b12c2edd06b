# The Debian package, made by CPack from the install rules (scripts/package.sh):
# the executables, the manual pages, the desktop entry, its icons and
# AppStream metadata, and the settings file as a conffile.
include(GNUInstallDirs)

# The manual pages, the AppStream release and the Debian changelog name the
# version by hand; a release that forgets one of them stops here.
foreach(file doc/vortelle.1 doc/vortelle-cat.1 doc/vortelle.conf.5 doc/changelog
    app/resources/io.github.vortelle.Vortelle.metainfo.xml)
  file(READ "${PROJECT_SOURCE_DIR}/${file}" text)
  string(FIND "${text}" "${PROJECT_VERSION}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${file} does not name the version ${PROJECT_VERSION}: update it for the release")
  endif()
endforeach()

# Manual pages, compressed as Debian installs them (gzip -9n: no name, no
# time, so the bytes are the same from build to build).
set(vortelleManPages doc/vortelle.1 doc/vortelle-cat.1 doc/vortelle.conf.5)
set(vortelleManOutputs)
foreach(page IN LISTS vortelleManPages)
  get_filename_component(name "${page}" NAME)
  string(REGEX REPLACE "^.*\\.([0-9])$" "\\1" section "${name}")
  set(output "${CMAKE_BINARY_DIR}/man/${name}.gz")
  add_custom_command(OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/man"
    COMMAND sh -c "gzip -9n -c '${PROJECT_SOURCE_DIR}/${page}' > '${output}'"
    DEPENDS "${PROJECT_SOURCE_DIR}/${page}"
    VERBATIM)
  list(APPEND vortelleManOutputs "${output}")
  install(FILES "${output}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man${section}")
endforeach()
add_custom_target(manpages ALL DEPENDS ${vortelleManOutputs})

install(FILES app/resources/io.github.vortelle.Vortelle.metainfo.xml
  DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")

# The package's copyright and changelog, where Debian keeps them.
set(vortelleChangelog "${CMAKE_BINARY_DIR}/doc/changelog.gz")
add_custom_command(OUTPUT "${vortelleChangelog}"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/doc"
  COMMAND sh -c "gzip -9n -c '${PROJECT_SOURCE_DIR}/doc/changelog' > '${vortelleChangelog}'"
  DEPENDS "${PROJECT_SOURCE_DIR}/doc/changelog"
  VERBATIM)
add_custom_target(changelog ALL DEPENDS "${vortelleChangelog}")
install(FILES doc/copyright "${vortelleChangelog}" DESTINATION "${CMAKE_INSTALL_DOCDIR}")
install(FILES packaging/debian/lintian-overrides
  DESTINATION "${CMAKE_INSTALL_DATADIR}/lintian/overrides" RENAME vortelle)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vortelle)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "The Vortelle developers")
set(CPACK_PACKAGE_CONTACT "The Vortelle developers <vortelle-maintainers@vortelle.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "viewer for encrypted log files")
set(CPACK_PACKAGE_DESCRIPTION
  "Vortelle opens log files that applications write encrypted with a pass\n\
phrase, decrypts them and shows their text, fast, also when they are\n\
hundreds of megabytes or more. It only reads. vortelle-cat decrypts logs\n\
to standard output for pipes and scripts.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# postinst makes the system group "vortelle" (with adduser) and gives it the
# settings file; postrm drops the group again on purge while it is empty.
set(CPACK_DEBIAN_PACKAGE_DEPENDS adduser)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  "${PROJECT_SOURCE_DIR}/packaging/debian/conffiles"
  "${PROJECT_SOURCE_DIR}/packaging/debian/postinst"
  "${PROJECT_SOURCE_DIR}/packaging/debian/postrm")
set(CPACK_STRIP_FILES ON)
include(CPack)
