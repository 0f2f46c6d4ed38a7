# One CTest entry per end-to-end flow (and case) and platform. The flows are
# the functions registered with @flow in tests/e2e/flows_*.py; run_flow.py
# --list names them, so a new flow needs no line here. Each entry starts its
# own display, buses and sound server, so `ctest -j` runs them side by side.
#
# VERGAS_E2E_PLATFORMS: the display backends to run the flows on (see
# tests/e2e/session.py: BACKENDS). The desktops they stand for: X11 with
# PulseAudio, and Wayland (weston) with PipeWire (tests/e2e/harness.py:
# DESKTOP_SOUND). The flows of platform "none", which start no display, run
# always, as e2e_<flow>.
set(VERGAS_E2E_PLATFORMS x11 wayland CACHE STRING "Display backends the end-to-end flows run on")
# The desktops users have, each headless with the program installed
# (tests/e2e/session.py: _Desktop); their flows leave the desktop's pictures
# of the screen in the build folder, for docs/desktops.md.
set(VERGAS_E2E_DESKTOPS gnome kwin sway CACHE STRING "Desktops the end-to-end flows run on")
set(VERGAS_E2E_DESKTOP_SHOTS ${CMAKE_BINARY_DIR}/desktop-shots)
set(VERGAS_PYTHON /usr/bin/python3)  # the interpreter that sees python3-pyatspi
set(runner ${CMAKE_CURRENT_LIST_DIR}/run_flow.py)

# A user's seat, for the flows registered with seat=True, as
# e2e_<platform>_user_<flow>: an ordinary user (nobody, where the tests run
# as root), a Russian desktop, scale 2 on a small screen.
set(VERGAS_E2E_SEAT_PLATFORMS x11 CACHE STRING "Display backends the user seat flows run on")
set(VERGAS_E2E_SEAT --locale ru_RU.UTF-8 --scale 2 --screen 1366x768
    CACHE STRING "run_flow.py options of the user seat flows")
execute_process(COMMAND id -u OUTPUT_VARIABLE configuring_uid OUTPUT_STRIP_TRAILING_WHITESPACE)
set(seat_options ${VERGAS_E2E_SEAT})
if(configuring_uid STREQUAL "0")
    list(PREPEND seat_options --user 65534)
endif()

# Adding or renaming a flow reconfigures.
file(GLOB flow_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.py)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${flow_sources})

foreach(platform ${VERGAS_E2E_PLATFORMS} ${VERGAS_E2E_DESKTOPS} none)
    set(shots "")
    if(platform IN_LIST VERGAS_E2E_DESKTOPS)
        set(shots --shots ${VERGAS_E2E_DESKTOP_SHOTS})
    endif()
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
        if(platform STREQUAL "none")
            set(name e2e_${flow})
        else()
            set(name e2e_${platform}_${flow})
        endif()
        set(labels e2e)
        set(lock "")
        foreach(field ${fields})
            if(field MATCHES "^lock=(.+)$")
                set(lock ${CMAKE_MATCH_1})
            elseif(field MATCHES "^sound=(.+)$")
                set(sound ${CMAKE_MATCH_1})
            endif()
        endforeach()
        if(NOT platform STREQUAL "none")
            list(APPEND labels ${platform})
        endif()
        if(NOT sound STREQUAL "none")
            list(APPEND labels ${sound})
        endif()
        if(lock)
            list(APPEND labels ${lock})  # ctest -L orca: the flows that run Orca
        endif()
        add_test(NAME ${name}
            COMMAND ${VERGAS_PYTHON} ${runner} --platform ${platform} ${shots}
                    $<TARGET_FILE:vergas> ${flow})
        # COST: the longest flows start first on a fresh build, before CTest
        # has timings of its own.
        set_tests_properties(${name} PROPERTIES
            LABELS "${labels}" TIMEOUT ${timeout} COST ${timeout} SKIP_RETURN_CODE 77)
        if(lock)
            set_tests_properties(${name} PROPERTIES RESOURCE_LOCK ${lock})
        endif()
        if("seat" IN_LIST fields AND platform IN_LIST VERGAS_E2E_SEAT_PLATFORMS)
            set(seat_name e2e_${platform}_user_${flow})
            add_test(NAME ${seat_name}
                COMMAND ${VERGAS_PYTHON} ${runner} --platform ${platform} ${seat_options}
                        $<TARGET_FILE:vergas> ${flow})
            set_tests_properties(${seat_name} PROPERTIES
                LABELS "${labels};seat" TIMEOUT ${timeout} COST ${timeout} SKIP_RETURN_CODE 77)
            if(lock)
                set_tests_properties(${seat_name} PROPERTIES RESOURCE_LOCK ${lock})
            endif()
        endif()
    endforeach()
endforeach()
