# Reads a Windows module with objdump and fails unless it is a 64-bit DLL that exports exactly
# plugMain and SetLogCallback and imports only DLLs that every Windows has: a host finds the
# plug-in by plugMain, and a missing runtime DLL (libstdc++, libgcc, winpthread) makes the load
# fail with error 126 on machines without that toolchain.
#   cmake -DOBJDUMP=<x86_64-w64-mingw32-objdump> -DMODULE=<file.dll> -P CheckDllInterface.cmake
set(expected_exports SetLogCallback plugMain)
# Lower case; api-ms-win-crt-* are the universal C runtime's forwarders.
set(system_dll_pattern
    "^(kernel32|opengl32|gdi32|user32|msvcrt|ucrtbase|api-ms-win-crt-[a-z0-9-]+)\\.dll$")

execute_process(COMMAND ${OBJDUMP} -p ${MODULE}
                RESULT_VARIABLE result OUTPUT_VARIABLE dump ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "objdump -p ${MODULE} failed: ${errors}")
endif()

set(problems)
if(NOT dump MATCHES "file format pei-x86-64" OR NOT dump MATCHES "Magic[ \t]+020b")
  list(APPEND problems "not a PE32+ x86-64 image")
endif()
if(NOT dump MATCHES "\n[ \t]+DLL\n")  # one of the flags listed under Characteristics
  list(APPEND problems "not a DLL")
endif()

# Exports: the lines "\t[   n] name" of the name pointer table. Square brackets would confuse
# CMake's list splitting, so they become angle brackets first.
string(REPLACE "[" "<" dump "${dump}")
string(REPLACE "]" ">" dump "${dump}")
set(exports)
string(REGEX MATCH "<Ordinal/Name Pointer> Table\n(([ \t]+<[ 0-9]+> [^\n]+\n)*)" table "${dump}")
string(REGEX MATCHALL "> [^\n]+" entries "${CMAKE_MATCH_1}")
foreach(entry IN LISTS entries)
  string(SUBSTRING "${entry}" 2 -1 name)
  list(APPEND exports "${name}")
endforeach()
list(SORT exports)
if(NOT exports STREQUAL expected_exports)
  string(REPLACE ";" ", " shown "${exports}")
  list(APPEND problems "exports [${shown}] instead of exactly plugMain and SetLogCallback")
endif()

# Imports: "\tDLL Name: X.dll" per imported DLL.
string(REGEX MATCHALL "DLL Name: [^\n]+" lines "${dump}")
set(imports)
foreach(line IN LISTS lines)
  string(SUBSTRING "${line}" 10 -1 dll)
  string(STRIP "${dll}" dll)
  list(APPEND imports "${dll}")
  string(TOLOWER "${dll}" lower)
  if(NOT lower MATCHES "${system_dll_pattern}")
    list(APPEND problems "imports a DLL Windows does not ship: ${dll}")
  endif()
endforeach()
if(NOT imports)
  list(APPEND problems "no import table found")
endif()

string(REPLACE ";" ", " shown_imports "${imports}")
if(problems)
  string(REPLACE ";" "\n  " shown "${problems}")
  message(FATAL_ERROR "${MODULE}:\n  ${shown}\n(imports: ${shown_imports})")
endif()
message(STATUS "${MODULE}: exports plugMain, SetLogCallback; imports ${shown_imports}")
