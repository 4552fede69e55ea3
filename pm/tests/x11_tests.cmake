# X11 backend tests (included from pm/CMakeLists.txt). Those that need a
# display start their own Xvfb server and fail when it cannot be started.
add_library(pm_x11_testing STATIC tests/x11_xvfb.cpp tests/x11_client.cpp)
target_include_directories(pm_x11_testing PUBLIC tests)
target_include_directories(pm_x11_testing SYSTEM PUBLIC ${X11_INCLUDE_DIR})
target_link_libraries(pm_x11_testing PUBLIC ${X11_LIBRARIES})

# velmora_add_x11_test(<target> SOURCES <files...> [LIBS <libs...>] [PROGRAMS <targets...>])
# A test on a private Xvfb server: velmora_add_test with the X test client and
# the CTest label x11, which scripts/stress-x11.sh runs over and over. Every
# test that drives a display, in any folder, is added this way.
function(velmora_add_x11_test target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PROGRAMS" ${ARGN})
  velmora_add_test(${target}
    SOURCES ${ARG_SOURCES}
    LIBS ${ARG_LIBS} pm_x11_testing
    PROGRAMS ${ARG_PROGRAMS}
    LABEL x11)
endfunction()

velmora_add_x11_test(pm_x11_tests
  SOURCES
    tests/x11_client_test.cpp
    tests/x11_xlfd_test.cpp
    tests/x11_codepage_test.cpp
    tests/x11_msgbox_test.cpp
    tests/x11_backend_test.cpp
    tests/x11_gpi_test.cpp
  LIBS pm)
target_include_directories(pm_x11_tests PRIVATE src)
