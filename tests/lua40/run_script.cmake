# Runs one Lua script with the interpreter and compares its standard output
# with the expected file beside it.
get_filename_component(dir ${SCRIPT} DIRECTORY)
get_filename_component(name ${SCRIPT} NAME)
execute_process(COMMAND ${LUA} ${name}
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc
  WORKING_DIRECTORY ${dir})
file(READ ${EXPECTED} want)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "interpreter exit ${rc}\nstderr:\n${err}\nstdout:\n${out}")
endif()
if(NOT out STREQUAL want)
  file(WRITE ${WORKDIR}/actual.txt "${out}")
  message(FATAL_ERROR "output differs from ${EXPECTED}; got (also in ${WORKDIR}/actual.txt):\n${out}")
endif()
