# The interpreter's command line: files and texts run in order, "-" reads
# standard input, an error stops the run with a non-zero exit status.
set(dir ${WORKDIR})
file(WRITE ${dir}/first.lua "x = 1\n")
file(WRITE ${dir}/second.lua "x = x + 1\n")
file(WRITE ${dir}/input.lua "print('stdin', x)\n")
file(WRITE ${dir}/bad.lua "print('before')\nlocal y = nil + 1\nprint('after')\n")

execute_process(COMMAND ${LUA} first.lua second.lua -e "print('sum', x)" - -e "print('end')"
  INPUT_FILE ${dir}/input.lua WORKING_DIRECTORY ${dir}
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "sum\t2\nstdin\t2\nend\n")
  message(FATAL_ERROR "ordered run: rc=${rc} out=[${out}] err=[${err}]")
endif()

execute_process(COMMAND ${LUA} bad.lua -e "print('not reached')"
  WORKING_DIRECTORY ${dir} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(rc EQUAL 0 OR NOT out STREQUAL "before\n")
  message(FATAL_ERROR "error run: rc=${rc} out=[${out}]")
endif()
string(FIND "${err}" "attempt to perform arithmetic on a nil value" at)
string(FIND "${err}" "file `bad.lua' at line 2" line_at)
if(at LESS 0 OR line_at LESS 0)
  message(FATAL_ERROR "error report: [${err}]")
endif()

execute_process(COMMAND ${LUA} missing.lua WORKING_DIRECTORY ${dir}
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(rc EQUAL 0)
  message(FATAL_ERROR "a missing file must fail")
endif()

execute_process(COMMAND ${LUA} -e "x = = 1" WORKING_DIRECTORY ${dir}
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(rc EQUAL 0)
  message(FATAL_ERROR "a syntax error must fail")
endif()
