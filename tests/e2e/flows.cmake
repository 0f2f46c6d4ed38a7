# One CTest entry per end-to-end flow and platform. The flows are the
# functions registered with @flow in tests/e2e/flows_*.py; run_flow.py --list
# names them, so a new flow needs no line here. Each entry starts its own
# display, buses and sound server, so `ctest -j` runs them side by side.
#
# VERGAS_E2E_PLATFORMS: the display backends to run the flows on (see
# tests/e2e/session.py: BACKENDS). The desktops they stand for: X11 with
# PulseAudio, and Wayland (weston) with PipeWire.
set(VERGAS_E2E_PLATFORMS x11 wayland CACHE STRING "Display backends the end-to-end flows run on")
set(VERGAS_E2E_SOUND_x11 pulse)
set(VERGAS_E2E_SOUND_wayland pipewire)
set(VERGAS_PYTHON /usr/bin/python3)  # the interpreter that sees python3-pyatspi
set(runner ${CMAKE_CURRENT_LIST_DIR}/run_flow.py)

# Adding or renaming a flow reconfigures.
file(GLOB flow_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.py)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${flow_sources})

foreach(platform ${VERGAS_E2E_PLATFORMS})
    execute_process(COMMAND ${VERGAS_PYTHON} ${runner} --list --platform ${platform}
        OUTPUT_VARIABLE listing ERROR_VARIABLE listing_error RESULT_VARIABLE listed)
    if(NOT listed EQUAL 0)
        # Not silently fewer tests: an entry that fails and says why.
        add_test(NAME e2e_${platform}_flows_unlisted
            COMMAND ${CMAKE_COMMAND} -E echo "run_flow.py --list failed: ${listing_error}")
        set_tests_properties(e2e_${platform}_flows_unlisted PROPERTIES
            LABELS "e2e;${platform}" WILL_FAIL TRUE)
        continue()
    endif()
    string(REPLACE "\n" ";" lines "${listing}")
    foreach(line ${lines})
        if(line STREQUAL "")
            continue()
        endif()
        string(REPLACE " " ";" fields "${line}")
        list(GET fields 0 flow)
        list(GET fields 1 timeout)
        set(name e2e_${platform}_${flow})
        set(sound ${VERGAS_E2E_SOUND_${platform}})
        add_test(NAME ${name}
            COMMAND ${VERGAS_PYTHON} ${runner} --platform ${platform} --sound ${sound}
                    $<TARGET_FILE:vergas> ${flow})
        # COST: the longest flows start first on a fresh build, before CTest
        # has timings of its own.
        set_tests_properties(${name} PROPERTIES
            LABELS "e2e;${platform};${sound}" TIMEOUT ${timeout} COST ${timeout})
        list(LENGTH fields field_count)
        if(field_count GREATER 2)
            list(GET fields 2 lock)
            set_tests_properties(${name} PROPERTIES RESOURCE_LOCK ${lock})
        endif()
    endforeach()
endforeach()
