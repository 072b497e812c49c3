# Build settings of the project (what the macOS build kept in its project settings).
set(TAVO_BUNDLE_ID "com.tavo.client" CACHE STRING "Application identifier; the daemon's is it + .TAVODaemon")
set(TAVO_ENVIRONMENT "prod" CACHE STRING "Backend preset: dev, test or prod")
set_property(CACHE TAVO_ENVIRONMENT PROPERTY STRINGS dev test prod)

option(TAVO_BUILD_APP "Build the desktop app and its libraries" ON)
option(TAVO_BUILD_DAEMON "Build tavo-daemon" ON)
option(TAVO_BUILD_BENCHMARKS "Build the Google Benchmark programs" ON)
option(TAVO_WERROR "Treat warnings as errors" OFF)
option(TAVO_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

if(TAVO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
  set(CMAKE_CXX_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
endif()
