# cmake -DPROGRAM=path -DSYMBOLS="a;b" -P CheckExports.cmake
# Fails unless the program exports every named function for modules loaded at run time.
execute_process(COMMAND nm -D --defined-only ${PROGRAM} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${PROGRAM}")
endif()
foreach(symbol IN LISTS SYMBOLS)
  if(NOT symbols MATCHES " T ${symbol}\n")
    message(FATAL_ERROR "${PROGRAM} does not export ${symbol}")
  endif()
endforeach()
