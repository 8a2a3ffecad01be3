# Renders the thumbnail with the built tool and plug-in and fails when it differs from the bytes
# the module embeds (regenerate with scripts/make-thumbnail.sh).
execute_process(COMMAND bash ${SCRIPT} ${TOOL} ${ACTUAL} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "make-thumbnail.sh failed (${status})")
endif()
file(SHA256 ${EXPECTED} expected)
file(SHA256 ${ACTUAL} actual)
if(NOT expected STREQUAL actual)
  message(FATAL_ERROR "plugin/Thumbnail.rgba is stale: run scripts/make-thumbnail.sh build/default/plugin/velcora-render")
endif()
