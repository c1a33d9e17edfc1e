# Run after qevnet is linked: fails the build when the program holds any
# part of iostreams, locales or std::filesystem. A single use of one of them
# pulls their whole start-up and most of a megabyte into every run of a
# static program. Usage: cmake -DNM=nm -DBINARY=path -P check_no_stream_symbols.cmake
execute_process(COMMAND "${NM}" -C "${BINARY}" OUTPUT_VARIABLE symbols RESULT_VARIABLE status
                ERROR_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} cannot list the symbols of ${BINARY}")
endif()
string(REGEX MATCHALL
       "[^\n]*std::(__cxx11::)?(filesystem|locale|ios_base|basic_ios<|basic_i?o?stream<|basic_[io]?stringstream<|basic_stringbuf<|basic_streambuf<|basic_[io]?fstream<|basic_filebuf<|ctype<|codecvt<|num_put<|num_get<|numpunct<|moneypunct<)[^\n]*"
       found "${symbols}")
list(LENGTH found count)
if(count GREATER 0)
  list(SUBLIST found 0 5 shown)
  list(JOIN shown "\n  " shown)
  message(FATAL_ERROR "${BINARY} holds ${count} symbols of iostreams, locales or std::filesystem, "
                      "which it must do without; the first:\n  ${shown}")
endif()
