# The publisher key: the text of a Minisign public key file, compiled in.
#
# A CMake cache entry cannot hold a line break (it is cut there when the cache
# is written), so the value keeps its line breaks as the two characters "\n";
# a value given with real line breaks is stored in that form. Empty (the
# default) means no key: every signature check then fails with "no public key".

set(CORVANE_PUBLISHER_KEY "" CACHE STRING
  "Text of the Minisign public key file that signed documents must verify with (line breaks as \\n)")

string(FIND "${CORVANE_PUBLISHER_KEY}" "\n" corvane_key_newline)
if(corvane_key_newline GREATER -1)
  string(REPLACE "\r" "" corvane_key_stored "${CORVANE_PUBLISHER_KEY}")
  string(REPLACE "\n" "\\n" corvane_key_stored "${corvane_key_stored}")
  set_property(CACHE CORVANE_PUBLISHER_KEY PROPERTY VALUE "${corvane_key_stored}")
endif()

# The development pair's secret half is public (tools/devkeys), so a release
# that trusted its public half would accept anything anyone signs with it.
# Development builds use it on purpose; a release build with it is refused
# here, before anything is built. The key line alone identifies the key,
# whatever comment or line breaks surround it.
if(NOT CORVANE_DEV)
  file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../tools/devkeys/dev-publisher.pub corvane_dev_key_line
    REGEX "^RW")
  string(FIND "$CACHE{CORVANE_PUBLISHER_KEY}" "${corvane_dev_key_line}" corvane_dev_key_at)
  if(NOT corvane_dev_key_line STREQUAL "" AND corvane_dev_key_at GREATER -1)
    message(FATAL_ERROR "CORVANE_PUBLISHER_KEY is the development publisher key of tools/devkeys, "
      "whose secret half is public: a release build (CORVANE_DEV off) must be configured with "
      "the studio's own publisher key.")
  endif()
endif()

# Back to the text with its line breaks, then into a C string literal.
set(corvane_key_c "$CACHE{CORVANE_PUBLISHER_KEY}")
string(REPLACE "\\n" "\n" corvane_key_c "${corvane_key_c}")
string(REPLACE "\\" "\\\\" corvane_key_c "${corvane_key_c}")
string(REPLACE "\"" "\\\"" corvane_key_c "${corvane_key_c}")
string(REPLACE "\n" "\\n" corvane_key_c "${corvane_key_c}")
set(CORVANE_PUBLISHER_KEY_C_STRING "${corvane_key_c}")

configure_file(${CMAKE_CURRENT_LIST_DIR}/publisher_key_text.h.in
  ${CMAKE_BINARY_DIR}/generated/signature/publisher_key_text.h @ONLY)
