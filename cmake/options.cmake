# Build settings of the project (what the macOS build kept in its project settings).
set(TAVO_BUNDLE_ID "com.tavo.client" CACHE STRING "Application identifier; the daemon's is it + .TAVODaemon")
# The app's names as the desktop shows them: the desktop entry and the autostart entry carry the same.
set(TAVO_DESKTOP_NAME "TAVO零信任")
set(TAVO_DESKTOP_NAME_EN "TAVO Zero Trust")
set(TAVO_DESKTOP_COMMENT "登录后连接到授权的访问端点")
set(TAVO_DESKTOP_COMMENT_EN "Sign in and connect to the access endpoints you are allowed to reach")
set(TAVO_ENVIRONMENT "prod" CACHE STRING "Backend preset: dev, staging or prod (stage/production are read too; anything else is dev)")
set_property(CACHE TAVO_ENVIRONMENT PROPERTY STRINGS dev staging prod)
# One backend address ("host:port") and TLS flag per preset. dev uses the staging address.
set(TAVO_BACKEND_PROD_ENDPOINT "api.tavo.example:8443" CACHE STRING "Backend of the prod preset")
option(TAVO_BACKEND_PROD_TLS "TLS for the prod preset" ON)
set(TAVO_BACKEND_STAGING_ENDPOINT "staging-api.tavo.example:31443" CACHE STRING "Backend of the staging preset")
option(TAVO_BACKEND_STAGING_TLS "TLS for the staging preset" ON)
set(TAVO_BACKEND_DEV_ENDPOINT "${TAVO_BACKEND_STAGING_ENDPOINT}" CACHE STRING "Backend of the dev preset")
option(TAVO_BACKEND_DEV_TLS "TLS for the dev preset" ON)
set(TAVO_BUILD_NUMBER "1" CACHE STRING "The app's build number")
# The daemon's installation help (packaging/help), which the app opens when the daemon is out of reach.
include(GNUInstallDirs)
set(TAVO_INSTALL_HELP "${CMAKE_INSTALL_FULL_DATADIR}/tavo/install-help.html")
# The installed app, the one client tavo-daemon admits by default; the app names it when refused.
set(TAVO_APP_EXE "${CMAKE_INSTALL_FULL_BINDIR}/tavo" CACHE STRING
    "The client executable tavo-daemon admits when no --allow-client is given")
# The daemon's identifier: its journal identifier and error domain.
set(TAVO_DAEMON_IDENTIFIER "${TAVO_BUNDLE_ID}.TAVODaemon")

option(TAVO_BUILD_APP "Build the desktop app and its libraries" ON)
option(TAVO_BUILD_DAEMON "Build tavo-daemon" ON)
option(TAVO_BUILD_BENCHMARKS "Build the Google Benchmark programs" ON)
option(TAVO_WERROR "Treat warnings as errors" OFF)
option(TAVO_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
include(${CMAKE_CURRENT_LIST_DIR}/sanitizers.cmake)

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
  set(CMAKE_CXX_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
endif()
