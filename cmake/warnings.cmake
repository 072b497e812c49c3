# Our own targets link tavo_warnings; generated code (protobuf, moc) does not get -Werror.
add_library(tavo_warnings INTERFACE)
target_compile_options(tavo_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
  # Designated initializers name only the fields that differ from their defaults.
  -Wno-missing-field-initializers)
if(TAVO_WERROR)
  target_compile_options(tavo_warnings INTERFACE -Werror)
endif()
