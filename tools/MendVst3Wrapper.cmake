# The framework's VST3 wrapper (JUCE 7.0.5) keeps one registration of the host's run loop per
# open view, in a multiset, but removes a view's with erase (value), which drops every
# registration of that run loop. Hosts give all views the same run loop, so closing one view
# detached the event handling of every other open view. The bundle is built from a copy of the
# wrapper that erases one registration, as later framework releases do; the framework on the
# machine stays as it is. Anything but that exact statement in the wrapper stops the configure
# step, so that a framework upgrade is looked at rather than built blind.
function (zelkor_mend_vst3_wrapper)
    get_target_property (modules juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
    set (client_dir "${modules}/juce_audio_plugin_client")
    set (original "${client_dir}/VST3/juce_VST3_Wrapper.cpp")
    set (client_source "${client_dir}/juce_audio_plugin_client_VST3.cpp")

    set (statement "hostRunLoops.erase (runLoop);")
    set (mended "if (const auto registration = hostRunLoops.find (runLoop); registration != hostRunLoops.end()) hostRunLoops.erase (registration);")

    file (READ "${original}" text)
    string (FIND "${text}" "${statement}" first)
    string (FIND "${text}" "${statement}" last REVERSE)

    if (first EQUAL -1 OR NOT first EQUAL last)
        message (FATAL_ERROR "The framework's VST3 wrapper ${original} does not hold the statement "
                             "\"${statement}\" exactly once, which the build changes to remove one "
                             "registration of a host's run loop (see README, \"The framework's VST3 "
                             "wrapper\"). Check whether the framework still needs the change and "
                             "update tools/MendVst3Wrapper.cmake.")
    endif()

    string (REPLACE "${statement}" "${mended}" text "${text}")

    # Written only when it changes, so that a new configure step does not rebuild it.
    set (copy "${CMAKE_BINARY_DIR}/zelkor_vst3_wrapper/juce_VST3_Wrapper.cpp")
    file (WRITE "${copy}.new" "${text}")
    configure_file ("${copy}.new" "${copy}" COPYONLY)
    file (REMOVE "${copy}.new")
    set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${original}" "${client_source}")

    # The module's VST3 source is nothing but an include of the wrapper: the copy takes its
    # place. The copy's own includes of "../utility/..." resolve from the original's folder.
    get_target_property (sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
    list (FIND sources "${client_source}" at)

    if (at EQUAL -1)
        message (FATAL_ERROR "${client_source} is not among the sources of the framework's VST3 client "
                             "(juce_audio_plugin_client_VST3): update tools/MendVst3Wrapper.cmake.")
    endif()

    file (READ "${client_source}" client_text)

    if (NOT client_text MATCHES "\n#include \"VST3/juce_VST3_Wrapper.cpp\"[\r\n]*$")
        message (FATAL_ERROR "${client_source} does more than include the VST3 wrapper: update "
                             "tools/MendVst3Wrapper.cmake.")
    endif()

    list (REMOVE_AT sources ${at})
    list (INSERT sources ${at} "${copy}")
    set_property (TARGET juce_audio_plugin_client_VST3 PROPERTY INTERFACE_SOURCES "${sources}")
    set_source_files_properties ("${copy}" PROPERTIES INCLUDE_DIRECTORIES "${client_dir}/VST3")
endfunction()
