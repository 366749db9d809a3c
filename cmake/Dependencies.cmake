# Every third-party library the build uses, found the same way for the Linux
# build and the Windows cross build, under one target name each.

find_package(Threads REQUIRED)

if(CMAKE_CROSSCOMPILING AND WIN32)
  # nlohmann-json is header-only, but its package points at /usr/include, whose
  # C headers must never reach the cross compiler: expose its folder alone.
  set(json_include ${CMAKE_BINARY_DIR}/deps/json-include)
  file(MAKE_DIRECTORY ${json_include})
  file(CREATE_LINK /usr/include/nlohmann ${json_include}/nlohmann SYMBOLIC)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${json_include})

  # libgcrypt-mingw-w64-dev: static libgcrypt and libgpg-error for the cross compiler.
  find_library(gcrypt_library NAMES libgcrypt.a REQUIRED)
  find_library(gpg_error_library NAMES libgpg-error.a REQUIRED)
  add_library(Gcrypt::Gcrypt STATIC IMPORTED)
  set_target_properties(Gcrypt::Gcrypt PROPERTIES
    IMPORTED_LOCATION ${gcrypt_library}
    INTERFACE_LINK_LIBRARIES "${gpg_error_library};ws2_32")

  # Brotli's decoder, compiled from Debian's source package (scripts/setup
  # downloads it): Debian has no mingw-w64 build of it.
  file(GLOB brotli_archive ${PROJECT_SOURCE_DIR}/build/deps/brotli/brotli_*.orig.tar.*)
  if(NOT brotli_archive)
    message(FATAL_ERROR "Brotli's source package is missing from build/deps/brotli: run scripts/setup")
  endif()
  list(GET brotli_archive 0 brotli_archive)
  set(brotli_extracted ${CMAKE_BINARY_DIR}/deps/brotli)
  file(ARCHIVE_EXTRACT INPUT ${brotli_archive} DESTINATION ${brotli_extracted})
  file(GLOB brotli_root LIST_DIRECTORIES true ${brotli_extracted}/brotli-*)
  enable_language(C)
  file(GLOB brotli_sources ${brotli_root}/c/common/*.c ${brotli_root}/c/dec/*.c)
  add_library(brotli_decoder STATIC EXCLUDE_FROM_ALL ${brotli_sources})
  target_include_directories(brotli_decoder SYSTEM PUBLIC ${brotli_root}/c/include)
  add_library(Brotli::decoder ALIAS brotli_decoder)
else()
  find_package(nlohmann_json 3.10 REQUIRED)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(gcrypt REQUIRED IMPORTED_TARGET libgcrypt)
  add_library(Gcrypt::Gcrypt ALIAS PkgConfig::gcrypt)
  pkg_check_modules(brotlidec REQUIRED IMPORTED_TARGET libbrotlidec)
  add_library(Brotli::decoder ALIAS PkgConfig::brotlidec)
endif()

if(CORVANE_TESTS)
  if(CMAKE_CROSSCOMPILING AND WIN32)
    # Debian ships GoogleTest's sources; they are built with the cross compiler.
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  else()
    find_package(GTest REQUIRED)
  endif()
endif()
