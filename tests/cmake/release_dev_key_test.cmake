# Configures a release build (CORVANE_DEV off) whose publisher key is the
# development key, given as the dev preset gives it and with real line
# breaks; each configure must fail and say why.
# Run with -DSOURCE_DIR=... -DWORK_DIR=...
file(READ ${SOURCE_DIR}/tools/devkeys/dev-publisher.pub dev_key)
string(REPLACE "\n" "\\n" dev_key_escaped "${dev_key}")
set(forms "${dev_key_escaped}" "${dev_key}")

set(index 0)
foreach(key IN LISTS forms)
  math(EXPR index "${index} + 1")
  set(build ${WORK_DIR}/release-dev-key-${index})
  file(REMOVE_RECURSE ${build})
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${build} -DCMAKE_BUILD_TYPE=Release
            -DCORVANE_DEV=OFF -DCORVANE_TESTS=OFF "-DCORVANE_PUBLISHER_KEY=${key}"
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
  file(REMOVE_RECURSE ${build})
  if(result EQUAL 0)
    message(FATAL_ERROR "a release build with the development key was configured (form ${index})")
  endif()
  if(NOT output MATCHES "development publisher key")
    message(FATAL_ERROR "the configure failed for another reason (form ${index}):\n${output}")
  endif()
endforeach()
