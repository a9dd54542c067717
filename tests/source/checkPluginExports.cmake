# The plug-in LIBRARY defines exactly one dynamic symbol, createRavlKorbelExpert.
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY} OUTPUT_VARIABLE symbols
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^ \n]+\n" names "${symbols}")
list(TRANSFORM names STRIP)
if(NOT names STREQUAL "createRavlKorbelExpert")
    message(FATAL_ERROR "${LIBRARY} exports: ${names}")
endif()
