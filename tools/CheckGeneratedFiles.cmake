# Runs GENERATOR with ARGS and then OUT (a folder it fills), and fails unless every
# file matching PATTERN there matches the committed one in EXPECTED byte for byte,
# with none missing or extra.
file (REMOVE_RECURSE "${OUT}")

execute_process (COMMAND "${GENERATOR}" ${ARGS} "${OUT}" RESULT_VARIABLE result)

if (NOT result EQUAL 0)
    message (FATAL_ERROR "generator failed: ${result}")
endif()

file (GLOB expected RELATIVE "${EXPECTED}" "${EXPECTED}/${PATTERN}")
file (GLOB generated RELATIVE "${OUT}" "${OUT}/${PATTERN}")

if (NOT expected STREQUAL generated)
    message (FATAL_ERROR "file lists differ\ncommitted: ${expected}\ngenerated: ${generated}")
endif()

list (LENGTH expected count)

if (count EQUAL 0)
    message (FATAL_ERROR "no committed files in ${EXPECTED}")
endif()

foreach (name IN LISTS expected)
    file (SHA256 "${EXPECTED}/${name}" want)
    file (SHA256 "${OUT}/${name}" got)

    if (NOT want STREQUAL got)
        message (FATAL_ERROR "${name} differs from the committed file")
    endif()
endforeach()

file (REMOVE_RECURSE "${OUT}")
message (STATUS "${count} files match")
