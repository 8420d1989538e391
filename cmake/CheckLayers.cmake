# Fails the build when a window or a tool reaches into the network layer:
# they talk to the session (the data module and its order desk) only. The report
# engine sits below the session and the windows: data sets in, pages out, no window.
# Usage: cmake -DROOT=<source dir> -DSTAMP=<file to touch> -P CheckLayers.cmake
set(offenders "")
foreach(layer terminal app tools)
  file(GLOB_RECURSE sources "${ROOT}/src/${layer}/*.h" "${ROOT}/src/${layer}/*.cpp")
  foreach(source ${sources})
    file(STRINGS "${source}" hits REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]net/")
    if(hits)
      file(RELATIVE_PATH rel "${ROOT}" "${source}")
      list(APPEND offenders "${rel}: ${hits}")
    endif()
  endforeach()
endforeach()
if(offenders)
  list(JOIN offenders "\n  " text)
  message(FATAL_ERROR "Windows and tools may not include net/ headers; use the session instead:\n  ${text}")
endif()

file(GLOB_RECURSE sources "${ROOT}/src/report/*.h" "${ROOT}/src/report/*.cpp")
foreach(source ${sources})
  file(STRINGS "${source}" hits REGEX
       "^[ \t]*#[ \t]*include[ \t]*[\"<](net/|session/|terminal/|chart/|app/|tools/|QtWidgets|QWidget|QDialog|QApplication|QPrint)")
  if(hits)
    file(RELATIVE_PATH rel "${ROOT}" "${source}")
    list(APPEND offenders "${rel}: ${hits}")
  endif()
endforeach()
if(offenders)
  list(JOIN offenders "\n  " text)
  message(FATAL_ERROR "The report engine uses records, core and QtGui only (no session, no window):\n  ${text}")
endif()
file(TOUCH "${STAMP}")
