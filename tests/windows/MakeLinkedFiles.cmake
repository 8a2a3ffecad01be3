# Makes the folder FOLDER that the linked-file tests read under Wine, replacing what an earlier run
# left: the symbolic links and the named pipe, which a Windows program under Wine cannot make
# (Wine's CreateSymbolicLinkW makes nothing, and moving a link there moves the file it leads to).
# The tests write the regular files. With REMOVE set, the folder is only removed. Links are
# removed, never followed.
#   dir/           the drawing's folder: out-link -> ../outside.png, up -> .., pipe.png (a named
#                  pipe), sub/ and room/ (folders)
#   spare/room/    pic2.png -> FOLDER/outside.png, swapped with dir/room by the race
#   park/          where dir/room waits while spare/room takes its place
file(REMOVE_RECURSE "${FOLDER}")
if(REMOVE)
  return()
endif()
file(MAKE_DIRECTORY "${FOLDER}/dir/sub" "${FOLDER}/dir/room" "${FOLDER}/spare/room"
  "${FOLDER}/park")
file(CREATE_LINK "../outside.png" "${FOLDER}/dir/out-link" SYMBOLIC)
file(CREATE_LINK ".." "${FOLDER}/dir/up" SYMBOLIC)
file(CREATE_LINK "${FOLDER}/outside.png" "${FOLDER}/spare/room/pic2.png" SYMBOLIC)
execute_process(COMMAND mkfifo "${FOLDER}/dir/pipe.png" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "mkfifo ${FOLDER}/dir/pipe.png: ${failed}")
endif()
