# The demo tools as the README's try-out uses them: into a folder that does
# not exist they make it; into one that cannot be made (a plain file stands
# in the way) they print one line naming the path and end with status 1.
#   cmake -DRECORDING=<demo_recording> -DEVENTS=<demo_events> -DWORK=<scratch folder> -P DemoTools.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(WRITE "${WORK}/plain" "not a folder")

set(failures "")
# Runs one case: the command, the exit status expected and, for a failure,
# a part of the one line expected on stderr; for a success, the file it writes.
function(run_case name expected_rc expected args)
  execute_process(COMMAND ${args} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(problem "")
  if(NOT rc STREQUAL "${expected_rc}")
    string(APPEND problem " exit status ${rc}, not ${expected_rc};")
  endif()
  if(expected_rc EQUAL 0)
    if(NOT EXISTS "${expected}")
      string(APPEND problem " ${expected} was not written;")
    endif()
  else()
    string(REGEX MATCHALL "\n" lines "${err}")
    list(LENGTH lines count)
    if(NOT count EQUAL 1 OR NOT err MATCHES "\n$")
      string(APPEND problem " stderr is not one line: [${err}];")
    endif()
    string(FIND "${err}" "${expected}" at)
    if(at EQUAL -1)
      string(APPEND problem " stderr [${err}] does not name ${expected};")
    endif()
    if(err MATCHES "terminate|Aborted")
      string(APPEND problem " aborted;")
    endif()
  endif()
  if(problem)
    set(failures "${failures}\n${name}:${problem}" PARENT_SCOPE)
  endif()
endfunction()

run_case("recording into a missing folder" 0 "${WORK}/new/deeper/RAT1.ODF"
         "${RECORDING};${WORK}/new/deeper/RAT1.ODF;1")
# What the recording holds is written beside it.
foreach(beside RAT1-states.csv RAT1-breathing.csv)
  if(NOT EXISTS "${WORK}/new/deeper/${beside}")
    string(APPEND failures "\nrecording into a missing folder: ${beside} was not written beside it")
  endif()
endforeach()
run_case("events beside it" 0 "${WORK}/new/deeper/RAT1.EVE" "${EVENTS};${WORK}/new/deeper/RAT1.ODF;1")
run_case("events into a missing folder" 0 "${WORK}/other/RAT2.EVE" "${EVENTS};${WORK}/other/RAT2.ODF;1")
run_case("digital outputs into a missing folder" 0 "${WORK}/do/DO.ODF" "${EVENTS};--do;${WORK}/do/DO.ODF")
run_case("recording below a file" 1 "demo_recording: cannot make the folder ${WORK}/plain/sub"
         "${RECORDING};${WORK}/plain/sub/RAT1.ODF;1")
run_case("recording onto a folder" 1 "demo_recording: cannot create ${WORK}/new"
         "${RECORDING};${WORK}/new;1")
run_case("events below a file" 1 "demo_events: cannot make the folder ${WORK}/plain/sub"
         "${EVENTS};${WORK}/plain/sub/RAT1.ODF;1")
run_case("digital outputs below a file" 1 "demo_events: cannot make the folder ${WORK}/plain"
         "${EVENTS};--do;${WORK}/plain/x/DO.ODF")

if(failures)
  message(FATAL_ERROR "demo tools:${failures}")
endif()
file(REMOVE_RECURSE "${WORK}")
