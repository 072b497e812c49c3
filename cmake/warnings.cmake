# Our own targets link tavo_warnings; generated code (protobuf, moc) does not get -Werror.
add_library(tavo_warnings INTERFACE)
target_compile_options(tavo_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor)
if(TAVO_WERROR)
  target_compile_options(tavo_warnings INTERFACE -Werror)
endif()
