# SPDX-License-Identifier: MIT
# TOLB_BINARY_COMMAND: what the tests that start the real program (the
# end-to-end runners) are given as the program. Natively that is tolb
# itself; in a cross build it is a script that runs it under the emulator,
# with what the emulator needs from the environment, which the runners
# otherwise clear.
set(TOLB_BINARY_COMMAND $<TARGET_FILE:tolb>)
if(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR)
  list(JOIN CMAKE_CROSSCOMPILING_EMULATOR "\" \"" tolb_emulator)
  if(DEFINED ENV{WINEPREFIX})
    set(tolb_wine_prefix $ENV{WINEPREFIX})
  else()
    set(tolb_wine_prefix $ENV{HOME}/.wine)
  endif()
  set(tolb_runner ${CMAKE_BINARY_DIR}/tolb_under_emulator.sh)
  # Wine decodes arguments and file names in the locale's character set:
  # UTF-8 keeps them byte for byte as the native program sees them.
  file(GENERATE OUTPUT ${tolb_runner}
    CONTENT "#!/bin/sh
# Runs the cross-built tolb on this machine.
HOME='$ENV{HOME}'
WINEPREFIX='${tolb_wine_prefix}'
LC_ALL=C.UTF-8
export HOME WINEPREFIX LC_ALL
exec \"${tolb_emulator}\" '$<TARGET_FILE:tolb>' \"$@\"
"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                     WORLD_READ WORLD_EXECUTE)
  set(TOLB_BINARY_COMMAND ${tolb_runner})
endif()
