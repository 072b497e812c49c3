# The distribution's hardening flags (what dpkg-buildflags gives with hardening=+all) for the whole
# project: position-independent executables, a read-only relocation table resolved at start
# (RELRO + BIND_NOW), fortified libc calls and stack protection. Sanitizer builds keep their own
# instrumentation (the fortified calls would bypass it).
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported()

if(NOT TAVO_SANITIZE AND NOT TAVO_BUILD_FUZZERS)
  add_compile_options(-fstack-protector-strong -fstack-clash-protection
    # Fortification needs an optimised build; -U first, as some compilers define it already.
    "$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|i.86)$")
    add_compile_options(-fcf-protection)
  endif()
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
