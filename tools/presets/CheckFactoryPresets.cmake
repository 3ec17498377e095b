# Regenerates the factory presets into OUT and fails unless every file matches
# the committed one in EXPECTED byte for byte, with none missing or extra.
file (REMOVE_RECURSE "${OUT}")

execute_process (COMMAND "${GENERATOR}" "${TABLE}" "${OUT}" RESULT_VARIABLE result)

if (NOT result EQUAL 0)
    message (FATAL_ERROR "generator failed: ${result}")
endif()

file (GLOB expected RELATIVE "${EXPECTED}" "${EXPECTED}/*.zlkr")
file (GLOB generated RELATIVE "${OUT}" "${OUT}/*.zlkr")

if (NOT expected STREQUAL generated)
    message (FATAL_ERROR "file lists differ\ncommitted: ${expected}\ngenerated: ${generated}")
endif()

list (LENGTH expected count)

if (count EQUAL 0)
    message (FATAL_ERROR "no committed presets in ${EXPECTED}")
endif()

foreach (name IN LISTS expected)
    file (SHA256 "${EXPECTED}/${name}" want)
    file (SHA256 "${OUT}/${name}" got)

    if (NOT want STREQUAL got)
        message (FATAL_ERROR "${name} differs from the committed file")
    endif()
endforeach()

message (STATUS "${count} presets match")
