# The sanitizer build (TAVO_SANITIZE): AddressSanitizer and UndefinedBehaviorSanitizer everywhere,
# and every program of the build carries the LeakSanitizer suppressions of
# cmake/lsan-suppressions.txt (LSan asks the program for them at start). Built in, they apply
# however a program is started: by ctest, as the test user through setpriv, by a script with a
# cleared environment, or by hand; LSAN_OPTIONS may add more but is not needed.
if(NOT TAVO_SANITIZE)
  return()
endif()

add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)

set(TAVO_LSAN_SUPPRESSIONS ${CMAKE_CURRENT_LIST_DIR}/lsan-suppressions.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TAVO_LSAN_SUPPRESSIONS})
file(READ ${TAVO_LSAN_SUPPRESSIONS} TAVO_LSAN_SUPPRESSIONS_TEXT)
set(TAVO_LSAN_SUPPRESSIONS_SOURCE ${CMAKE_BINARY_DIR}/lsan_default_suppressions.cpp)
file(CONFIGURE OUTPUT ${TAVO_LSAN_SUPPRESSIONS_SOURCE} CONTENT [[
// Made by cmake/sanitizers.cmake from cmake/lsan-suppressions.txt.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return R"suppressions(@TAVO_LSAN_SUPPRESSIONS_TEXT@)suppressions";
}
]] @ONLY)

# Every executable target below `dir`, recursively.
function(tavo_executables_below dir out)
  set(found)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      list(APPEND found ${target})
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    tavo_executables_below(${subdirectory} below)
    list(APPEND found ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Runs once every folder has made its targets.
function(tavo_embed_lsan_suppressions)
  tavo_executables_below(${PROJECT_SOURCE_DIR} executables)
  foreach(executable IN LISTS executables)
    target_sources(${executable} PRIVATE ${TAVO_LSAN_SUPPRESSIONS_SOURCE})
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL tavo_embed_lsan_suppressions)
