# The library's GNU layout, which a plain `cmake --install BUILD --prefix P`
# gives (the plug-in layout of dist/ is the component "dist", installed only
# when asked for by name). Components, for packagers:
#   runtime      lib/librawbytes-crc.so.1*
#   development  headers, librawbytes-crc.so and .a, CMake package, pkg-config
#   tools        bin/sealsum and its man page (when sealsum is built)
# Nothing installed names a path of the build or source tree: the CMake files
# find the prefix from where they lie, the .pc file is written at install
# time for the prefix installed into.
if(NOT RAWBYTES_INSTALL)
  return()
endif()

include(CMakePackageConfigHelpers)
set(RAWBYTES_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/rawbytes)

set(rawbytes_crc_targets rawbytes_crc_static)
if(TARGET rawbytes_crc)
  list(APPEND rawbytes_crc_targets rawbytes_crc)
endif()
install(TARGETS ${rawbytes_crc_targets} EXPORT rawbytesTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime
    NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/crc/include/rawbytes
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
install(EXPORT rawbytesTargets NAMESPACE rawbytes:: DESTINATION ${RAWBYTES_CMAKE_DIR}
  COMPONENT development)

configure_file(${PROJECT_SOURCE_DIR}/packaging/cmake/rawbytesConfig.cmake.in
  ${PROJECT_BINARY_DIR}/packaging/rawbytesConfig.cmake @ONLY)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/packaging/rawbytesConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/packaging/rawbytesConfig.cmake
  ${PROJECT_BINARY_DIR}/packaging/rawbytesConfigVersion.cmake
  DESTINATION ${RAWBYTES_CMAKE_DIR} COMPONENT development)

# The prefix is known only at install time (--prefix may differ from the
# configured one); DESTDIR stays out of it, as packagers expect.
set(rawbytes_pc ${PROJECT_BINARY_DIR}/packaging/rawbytes-crc.pc)
get_target_property(static_deps rawbytes_crc_static RAWBYTES_CRC_STATIC_DEPS)
list(TRANSFORM static_deps PREPEND -l)
list(JOIN static_deps " " libs_private)
install(CODE "
  set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
  set(libdir \"${CMAKE_INSTALL_LIBDIR}\")
  set(includedir \"${CMAKE_INSTALL_INCLUDEDIR}\")
  foreach(dir libdir includedir)
    if(NOT IS_ABSOLUTE \"\${\${dir}}\")
      set(\${dir} \"\\\${prefix}/\${\${dir}}\")
    endif()
  endforeach()
  # pkg-config splits its flags as a shell would: a space or a quote in a
  # path is escaped.
  foreach(dir prefix libdir includedir)
    string(REPLACE \" \" \"\\\\ \" \${dir} \"\${\${dir}}\")
    string(REPLACE \"'\" \"\\\\'\" \${dir} \"\${\${dir}}\")
  endforeach()
  set(PROJECT_VERSION \"${PROJECT_VERSION}\")
  set(libs_private \"${libs_private}\")
  configure_file(\"${PROJECT_SOURCE_DIR}/packaging/cmake/rawbytes-crc.pc.in\" \"${rawbytes_pc}\" @ONLY)
  " COMPONENT development)
install(FILES ${rawbytes_pc} DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
