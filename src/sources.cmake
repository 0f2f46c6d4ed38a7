# The program's sources, by what they serve. The program's build and the
# benchmark's build both take this list.
set(VERGAS_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR})
set(VERGAS_SOURCES
    # Start-up: the application, its three windows and the event loop.
    ${VERGAS_SOURCE_DIR}/vergas_e.cpp ${VERGAS_SOURCE_DIR}/vergas_e.h
    ${VERGAS_SOURCE_DIR}/resources.qrc)
# The course and its grading: exercises, speed bands, finger charts, where
# the learner is in a drill and the time left, as spoken.
foreach(unit catalog grading fingercharts drillreading timeleft)
    list(APPEND VERGAS_SOURCES ${VERGAS_SOURCE_DIR}/course/${unit}.cpp ${VERGAS_SOURCE_DIR}/course/${unit}.h)
endforeach()
# Files and the platform: the note file and saves nothing can tear, sound, window placement, displays
# and the platform chosen for them, translations, one start per folder.
foreach(unit notefile safesave soundcue placement nodisplay platformchoice qttranslations singleinstance)
    list(APPEND VERGAS_SOURCES ${VERGAS_SOURCE_DIR}/platform/${unit}.cpp ${VERGAS_SOURCE_DIR}/platform/${unit}.h)
endforeach()
# The windows and their widgets.
foreach(unit print1 Print2 About typingarea drillpane blockprogressbar bevel fontdialog keyboardaccess
        announcer accessibleroles errorreport spokenkeys firstpaint programicon)
    list(APPEND VERGAS_SOURCES ${VERGAS_SOURCE_DIR}/windows/${unit}.cpp ${VERGAS_SOURCE_DIR}/windows/${unit}.h)
endforeach()
# What the program does in place of what a version of Qt, Orca or a desktop
# lacks, each in a place of its own and only where it is lacking
# (docs/workarounds.md).
foreach(unit announcement accessibleevents menuwords menubarmode popupleave)
    list(APPEND VERGAS_SOURCES ${VERGAS_SOURCE_DIR}/windows/workarounds/${unit}.cpp
         ${VERGAS_SOURCE_DIR}/windows/workarounds/${unit}.h)
endforeach()
