# Writes a program's manual page from the program's own help, so that the two never disagree:
#   cmake -DPROGRAM=path -DNAME=quorvel-cli -DSUMMARY=text -DVERSION=x.y.z [-DCOMMANDS=ON]
#         [-DEXTRA=fragment.roff] -DOUT=file.1 -P ManPage.cmake
# The page holds the program's --help under OPIS and, with COMMANDS, each command's own help
# (the commands are taken from the indented list after "Polecenia:"). EXTRA is hand-written roff
# for what the help does not say (files, environment, see also).

function(run_help out)
  execute_process(COMMAND ${PROGRAM} ${ARGN} OUTPUT_VARIABLE text ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${NAME} ${ARGN}: exit status ${rc}: ${err}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Help text as a no-fill block: backslashes escaped, and lines that begin with a dot or an
# apostrophe (roff requests) guarded.
function(roff_block out text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  string(REGEX REPLACE "\n+$" "" text "${text}")
  set(${out} ".nf\n${text}\n.fi\n" PARENT_SCOPE)
endfunction()

foreach(v PROGRAM NAME SUMMARY VERSION OUT)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "ManPage.cmake: ${v} is not set")
  endif()
endforeach()

string(TOUPPER "${NAME}" title)
set(page ".\\\" Generated from the output of ${NAME} --help; do not edit.\n")
string(APPEND page ".TH ${title} 1 \"\" \"Quorvel ${VERSION}\" \"Polecenia użytkownika\"\n")
string(APPEND page ".SH NAZWA\n${NAME} \\- ${SUMMARY}\n")
run_help(help --help)
roff_block(block "${help}")
string(APPEND page ".SH OPIS\n${block}")

if(COMMANDS)
  string(FIND "${help}" "Polecenia:\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${NAME} --help has no \"Polecenia:\" list")
  endif()
  string(SUBSTRING "${help}" ${at} -1 list)
  string(REGEX MATCHALL "\n  [a-z][a-z-]*" heads "${list}")
  set(commands "")
  foreach(h IN LISTS heads)
    string(STRIP "${h}" h)
    list(APPEND commands "${h}")
  endforeach()
  list(REMOVE_DUPLICATES commands)
  string(APPEND page ".SH POLECENIA\n")
  foreach(c IN LISTS commands)
    run_help(text help ${c})
    roff_block(block "${text}")
    string(APPEND page ".SS ${c}\n${block}")
  endforeach()
endif()

run_help(version --version)
string(STRIP "${version}" version)
string(APPEND page ".SH WERSJA\n${version}\n")
if(EXTRA AND EXISTS "${EXTRA}")
  file(READ "${EXTRA}" extra)
  string(APPEND page "${extra}")
endif()
file(WRITE "${OUT}" "${page}")
