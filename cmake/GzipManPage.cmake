# Stamps a manual page with the version and gzips it without a name or time stamp,
# so that the same source always gives the same bytes.
cmake_minimum_required(VERSION 3.25)
file(READ ${IN} text)
string(CONFIGURE "${text}" text @ONLY)
set(plain ${OUT}.tmp)
file(WRITE ${plain} "${text}")
execute_process(COMMAND gzip -9 -n -c ${plain} OUTPUT_FILE ${OUT} RESULT_VARIABLE rc)
file(REMOVE ${plain})
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "gzip failed on ${IN}")
endif()
