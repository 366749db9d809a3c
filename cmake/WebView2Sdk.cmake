# The WebView2 SDK at the version packaging/windows/webview2.pin names, which
# scripts/setup unpacks under build/deps. Sets WEBVIEW2_SDK_DIR (include/ and
# x64/WebView2Loader.dll below it).
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/windows/webview2.pin webview2_pin REGEX "^version ")
string(REGEX REPLACE "^version +" "" webview2_version "${webview2_pin}")
# Kept in the cache so that the tests folder, which copies the DLL too, sees it.
set(WEBVIEW2_SDK_DIR ${PROJECT_SOURCE_DIR}/build/deps/webview2/${webview2_version} CACHE INTERNAL "")
if(NOT EXISTS ${WEBVIEW2_SDK_DIR}/include/WebView2.h OR
   NOT EXISTS ${WEBVIEW2_SDK_DIR}/x64/WebView2Loader.dll)
  message(FATAL_ERROR "The WebView2 SDK ${webview2_version} is not in ${WEBVIEW2_SDK_DIR}: run scripts/setup")
endif()
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/packaging/windows/webview2.pin)

# Copies the loader DLL beside `target`'s executable, which is where the
# program looks for it.
function(copy_webview2_loader target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${WEBVIEW2_SDK_DIR}/x64/WebView2Loader.dll
      $<TARGET_FILE_DIR:${target}>
    VERBATIM)
endfunction()
