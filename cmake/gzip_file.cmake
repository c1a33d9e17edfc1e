# Compresses one file as Debian wants it: cmake -DGZIP=... -DINPUT=...
# -DOUTPUT=... -P gzip_file.cmake. gzip -9n stores no name and no time, so
# the same input always gives the same bytes; the output is written whole
# or not at all.
execute_process(COMMAND "${GZIP}" -9n -c "${INPUT}" OUTPUT_FILE "${OUTPUT}.part" RESULT_VARIABLE failed)
if(failed)
  file(REMOVE "${OUTPUT}.part")
  message(FATAL_ERROR "gzip failed on ${INPUT}: ${failed}")
endif()
file(RENAME "${OUTPUT}.part" "${OUTPUT}")
