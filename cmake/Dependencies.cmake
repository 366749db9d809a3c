# Third-party libraries as imported targets. The Windows cross build defines
# the same target names for its mingw-w64 libraries, so the rest of the build
# links by these names only.

find_package(nlohmann_json 3.10 REQUIRED)
find_package(Threads REQUIRED)

# --- Linux: libraries found through pkg-config ------------------------------
if(NOT WIN32)
  find_package(PkgConfig REQUIRED)

  # SHA-256, BLAKE2b, Ed25519
  pkg_check_modules(CORVANE_GCRYPT REQUIRED IMPORTED_TARGET libgcrypt>=1.8)
  if(NOT TARGET Gcrypt::Gcrypt)
    add_library(Gcrypt::Gcrypt INTERFACE IMPORTED)
    target_link_libraries(Gcrypt::Gcrypt INTERFACE PkgConfig::CORVANE_GCRYPT)
  endif()
endif()
# --- end of Linux ----------------------------------------------------------
