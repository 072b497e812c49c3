# Puts the wire package name back into generated gRPC service code: the method paths
# ("/FROM.Service/Method") and the service's full name ("FROM.Service") become TO's.
foreach(file IN LISTS FILES)
  file(READ ${file} text)
  string(REPLACE "\"/${FROM}." "\"/${TO}." text "${text}")
  string(REPLACE "\"${FROM}." "\"${TO}." text "${text}")
  file(WRITE ${file} "${text}")
endforeach()
