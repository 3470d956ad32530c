# Read by cpack for each package it makes (CPACK_PROJECT_CONFIG_FILE).
# dpkg-shlibdeps of the design-time, editor and tools packages finds the libraries of liborvo4 in
# that package's staging folder (its dependency comes from the component's, liborvo4 (= version)).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
  "${CPACK_PACKAGE_DIRECTORY}/_CPack_Packages/${CPACK_SYSTEM_NAME}/DEB/${CPACK_PACKAGE_FILE_NAME}/runtime${CPACK_PACKAGING_INSTALL_PREFIX}/${CPACK_ORVO_RUNTIME_LIBDIR}")
