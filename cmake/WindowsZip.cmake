# The Windows download: vortelle-<version>-windows-x64.zip in the build
# folder, holding vortelle.exe, vortelle-cat.exe, the settings file and a
# short README, all in one folder of the same name. Both executables are
# fully static, so nothing else is needed on the user's machine.
#   cmake --build <build> --target windows_zip

set(VORTELLE_ZIP_NAME "vortelle-${PROJECT_VERSION}-windows-x64")
set(stage "${CMAKE_BINARY_DIR}/zip/${VORTELLE_ZIP_NAME}")
set(zip "${CMAKE_BINARY_DIR}/${VORTELLE_ZIP_NAME}.zip")

# The README is a Windows text file: CR LF line breaks, so Notepad of any
# Windows version shows it as written.
configure_file("${PROJECT_SOURCE_DIR}/win/README.txt" "${CMAKE_BINARY_DIR}/zip/README.txt"
  NEWLINE_STYLE CRLF)
configure_file("${PROJECT_SOURCE_DIR}/vortelle.conf" "${CMAKE_BINARY_DIR}/zip/vortelle.conf"
  NEWLINE_STYLE CRLF)

add_custom_command(OUTPUT "${zip}"
  COMMAND "${CMAKE_COMMAND}" -E rm -rf "${CMAKE_BINARY_DIR}/zip/${VORTELLE_ZIP_NAME}" "${zip}"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${stage}"
  COMMAND "${CMAKE_COMMAND}" -E copy "$<TARGET_FILE:vortelle>" "$<TARGET_FILE:vortelle-cat>"
    "${CMAKE_BINARY_DIR}/zip/README.txt" "${CMAKE_BINARY_DIR}/zip/vortelle.conf" "${stage}"
  # The download carries no debugging information.
  COMMAND "${CMAKE_STRIP}" --strip-debug "${stage}/$<TARGET_FILE_NAME:vortelle>"
    "${stage}/$<TARGET_FILE_NAME:vortelle-cat>"
  COMMAND "${CMAKE_COMMAND}" -E tar cf "${zip}" --format=zip -- "${VORTELLE_ZIP_NAME}"
  WORKING_DIRECTORY "${CMAKE_BINARY_DIR}/zip"
  DEPENDS vortelle vortelle-cat "${PROJECT_SOURCE_DIR}/win/README.txt"
    "${PROJECT_SOURCE_DIR}/vortelle.conf"
  COMMENT "Packing ${VORTELLE_ZIP_NAME}.zip"
  VERBATIM)
add_custom_target(windows_zip DEPENDS "${zip}")
