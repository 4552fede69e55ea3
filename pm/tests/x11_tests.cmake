# X11 backend tests (included from pm/CMakeLists.txt). Those that need a
# display start their own Xvfb server and fail when it cannot be started.
add_library(pm_x11_testing STATIC tests/x11_xvfb.cpp tests/x11_client.cpp)
target_include_directories(pm_x11_testing PUBLIC tests)
target_include_directories(pm_x11_testing SYSTEM PUBLIC ${X11_INCLUDE_DIR})
target_link_libraries(pm_x11_testing PUBLIC ${X11_LIBRARIES})
velmora_add_test(pm_x11_tests
  SOURCES
    tests/x11_xlfd_test.cpp
    tests/x11_codepage_test.cpp
    tests/x11_msgbox_test.cpp
    tests/x11_backend_test.cpp
    tests/x11_gpi_test.cpp
  LIBS pm pm_x11_testing)
target_include_directories(pm_x11_tests PRIVATE src)
