# cmake -DIN=<file> -DOUT=<dir> -DGZIP=<gzip> -DBROTLI=<brotli> -P compress.cmake
# Writes <dir>/<name>.gz (gzip -9, no name or time stamp: the same bytes every build) and
# <dir>/<name>.br (brotli at its best quality).
get_filename_component(_name ${IN} NAME)
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND ${GZIP} -9 -n -c ${IN} OUTPUT_FILE ${OUT}/${_name}.gz RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "gzip ${IN} failed: ${_rc}")
endif()
execute_process(COMMAND ${BROTLI} -q 11 -f -o ${OUT}/${_name}.br ${IN} RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "brotli ${IN} failed: ${_rc}")
endif()
