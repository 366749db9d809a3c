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
else()
  find_package(nlohmann_json 3.10 REQUIRED)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(gcrypt REQUIRED IMPORTED_TARGET libgcrypt)
  add_library(Gcrypt::Gcrypt ALIAS PkgConfig::gcrypt)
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
