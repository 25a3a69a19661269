# Cross-builds menuconvert.exe, menuconvert-check.exe and
# menuconvert-recover.exe into BINARY_DIR with the mingw-w64 toolchain, then
# fails unless each stands alone: it may import only DLLs that every Windows
# system has, so an operator needs nothing beside it. Also
# builds hold_file.exe, with which the end-to-end suite holds a file open,
# lock_directory.exe, which holds the converter's directory lock,
# open_entry.exe, which opens entries as the converter opens a menu file, and
# create_after_rename.exe, which moves a menu aside and creates its name as
# the converter does, pausing in between.
#
# cmake -DSOURCE_DIR=... -DBINARY_DIR=... -DTOOLCHAIN=... -DBUILD_TYPE=...
#       -DWERROR=ON|OFF -DOBJDUMP=... -DCXX=... -P cross_build.cmake
cmake_minimum_required(VERSION 3.25)
# mingw-w64 has no sanitizer runtimes: where the native build is sanitized
# by CXXFLAGS or LDFLAGS, the Windows programs are built without them.
foreach(variable CXXFLAGS LDFLAGS)
  string(REGEX REPLACE "(^| )-f(no-)?sanitize[^ ]*" "" flags "$ENV{${variable}}")
  set(ENV{${variable}} "${flags}")
endforeach()
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BINARY_DIR}
    --toolchain ${TOOLCHAIN}
    -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
    -DMENUCONVERT_WERROR=${WERROR}
  COMMAND_ERROR_IS_FATAL ANY)
execute_process(
  COMMAND ${CMAKE_COMMAND} --build ${BINARY_DIR}
    --target menuconvert menuconvert-check menuconvert-recover
  COMMAND_ERROR_IS_FATAL ANY)

set(system_dlls KERNEL32.dll msvcrt.dll ntdll.dll ADVAPI32.dll USER32.dll)
foreach(program menuconvert menuconvert-check menuconvert-recover)
  set(executable ${BINARY_DIR}/${program}.exe)
  if(NOT EXISTS ${executable})
    message(FATAL_ERROR "the build left no ${executable}")
  endif()
  execute_process(COMMAND ${OBJDUMP} -p ${executable}
    OUTPUT_VARIABLE headers COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${headers}")
  foreach(import ${imports})
    string(REPLACE "DLL Name: " "" dll "${import}")
    if(NOT dll IN_LIST system_dlls)
      message(FATAL_ERROR "${program}.exe needs ${dll}, which Windows does not have")
    endif()
  endforeach()
  message(STATUS "${program}.exe imports only: ${imports}")
endforeach()

set(warnings -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion)
if(WERROR)
  list(APPEND warnings -Werror)
endif()
execute_process(
  COMMAND ${CXX} -std=c++17 -O2 ${warnings} -static
    ${CMAKE_CURRENT_LIST_DIR}/hold_file.cc -o ${BINARY_DIR}/hold_file.exe
  COMMAND_ERROR_IS_FATAL ANY)
# These call the Windows layer itself, as the converter does.
foreach(program lock_directory open_entry create_after_rename)
  execute_process(
    COMMAND ${CXX} -std=c++17 -O2 ${warnings} -static -I${SOURCE_DIR}
      ${CMAKE_CURRENT_LIST_DIR}/${program}.cc
      ${SOURCE_DIR}/platform/env_windows.cc
      -o ${BINARY_DIR}/${program}.exe
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
