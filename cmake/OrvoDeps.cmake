# Every third-party component comes from Debian's packages (scripts/setup.sh installs them).
# The libraries need the first group; the rest is looked for only when what uses it is built.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(ZLIB REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(LibXml2 REQUIRED)
find_package(CURL REQUIRED)
pkg_check_modules(UUID REQUIRED IMPORTED_TARGET uuid)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
# nlohmann-json is header-only and stays inside the JSON layer's library: a build-time need only.
find_package(nlohmann_json 3 REQUIRED)
# cpp-httplib serves the loopback services of the tests and the demo.
if(ORVO_BUILD_TESTS OR ORVO_BUILD_EXAMPLES)
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
endif()
if(ORVO_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(ORVO_BUILD_BENCH)
  find_package(benchmark REQUIRED)
  # A second reference for the XML benchmarks (a DOM parser); nothing else uses it.
  find_package(pugixml REQUIRED)
endif()
