# The stand-alone interpreter loads only the language's runtime: the C and
# C++ libraries (and a sanitizer's), never the window, sound or other
# libraries the engine uses.
file(GET_RUNTIME_DEPENDENCIES EXECUTABLES ${LUA}
  RESOLVED_DEPENDENCIES_VAR found UNRESOLVED_DEPENDENCIES_VAR missing)
set(allowed "^(libc|libm|libdl|libpthread|librt|libstdc\\+\\+|libgcc_s|libasan|libubsan|ld-linux.*)\\.so")
foreach(lib IN LISTS found missing)
  get_filename_component(name ${lib} NAME)
  if(NOT name MATCHES "${allowed}")
    list(APPEND extra ${name})
  endif()
endforeach()
if(extra)
  message(FATAL_ERROR "the interpreter loads libraries it does not need: ${extra}")
endif()
