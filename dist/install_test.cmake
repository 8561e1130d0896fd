# install_test.cmake: installs the build into a scratch prefix and checks what a desktop
# and a user find there. Arguments: BUILD_DIR, PREFIX, BINDIR, DATADIR, VERSION, VALIDATE
# (desktop-file-validate, or empty).
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${status}): ${err}")
endif()

set(expected ${BINDIR}/orvan ${DATADIR}/applications/orvan.desktop)
foreach(name tex bg bump0 bump1 bump2 bump3 bump4 bump5 intro0 intro1 intro2 intro3)
  list(APPEND expected ${DATADIR}/orvan/data/${name}.dat)
endforeach()
foreach(size 48 128 256)
  list(APPEND expected ${DATADIR}/icons/hicolor/${size}x${size}/apps/orvan.png)
endforeach()
foreach(path ${expected})
  if(NOT EXISTS ${PREFIX}/${path})
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()

# Each icon is a PNG of its folder's size: the signature, then IHDR's width and height.
foreach(size 48 128 256)
  set(icon ${PREFIX}/${DATADIR}/icons/hicolor/${size}x${size}/apps/orvan.png)
  file(READ ${icon} header LIMIT 24 HEX)
  math(EXPR side "${size}" OUTPUT_FORMAT HEXADECIMAL)
  string(REPLACE "0x" "" side ${side})
  string(LENGTH ${side} digits)
  while(digits LESS 8)
    string(PREPEND side "0")
    string(LENGTH ${side} digits)
  endwhile()
  string(TOLOWER ${side} side)
  if(NOT header STREQUAL "89504e470d0a1a0a0000000d49484452${side}${side}")
    message(FATAL_ERROR "${icon} is not a ${size}x${size} PNG: ${header}")
  endif()
endforeach()

if(VALIDATE)
  execute_process(COMMAND ${VALIDATE} ${PREFIX}/${DATADIR}/applications/orvan.desktop
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT "${out}${err}" STREQUAL "")
    message(FATAL_ERROR "the menu entry does not validate: ${out}${err}")
  endif()
endif()

# The menu entry starts the installed program by its full path.
file(STRINGS ${PREFIX}/${DATADIR}/applications/orvan.desktop exec REGEX "^Exec=")
if(NOT exec STREQUAL "Exec=\"${PREFIX}/${BINDIR}/orvan\"")
  message(FATAL_ERROR "the menu entry starts ${exec}, not ${PREFIX}/${BINDIR}/orvan")
endif()

# The installed program, from the root folder.
execute_process(COMMAND ${PREFIX}/${BINDIR}/orvan --version WORKING_DIRECTORY /
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT out STREQUAL "orvan ${VERSION}\n")
  message(FATAL_ERROR "orvan --version gave ${status}: ${out}${err}")
endif()

# The installed program finds its data from any folder: from the root folder, headless,
# ten frames through the normal shutdown. A clean run writes nothing there; a failed one
# would leave error.txt, which is read and removed unless it was there before.
if(EXISTS /data/tex.dat)
  message(FATAL_ERROR "/data/tex.dat exists: the run from / would not need the installed data")
endif()
set(log /error.txt)
set(had_log FALSE)
if(EXISTS ${log})
  set(had_log TRUE)
endif()
execute_process(COMMAND ${PREFIX}/${BINDIR}/orvan --headless --frames 10 WORKING_DIRECTORY /
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(logged "")
if(NOT had_log AND EXISTS ${log})
  file(READ ${log} logged)
  file(REMOVE ${log})
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the installed orvan, run from /, ended with ${status}:\n${err}${logged}")
endif()
