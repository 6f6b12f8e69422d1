# Benchmarks: separate executables, never part of the tests. Built on demand
# (ninja -C build bench_sha256) by the scripts under bench/.
add_executable(bench_sha256 EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/bench/sha256_throughput.cpp)
target_link_libraries(bench_sha256 PRIVATE brindlemoor_common)

# The install, launch and desktop benchmark (bench/launcher_bench.sh). It
# drives the headless host and the desktop binary as separate processes.
if(BRINDLEMOOR_BUILD_TESTS)
  pkg_check_modules(BENCH_X11 IMPORTED_TARGET x11 gio-2.0)
  if(BENCH_X11_FOUND)
    add_executable(bench_launcher EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/bench/launcher_bench.cpp
                   ${CMAKE_SOURCE_DIR}/bench/launcher_world.cpp ${CMAKE_SOURCE_DIR}/bench/desktop_probe.cpp)
    target_link_libraries(bench_launcher PRIVATE test_fakes PkgConfig::BENCH_X11)
  endif()
endif()

# The desktop figures' floor: one bare GTK window with one web view (bench/webview_floor.c).
if(BRINDLEMOOR_BUILD_DESKTOP)
  pkg_check_modules(BENCH_WEBVIEW IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1)
  if(BENCH_WEBVIEW_FOUND)
    add_executable(bench_webview_floor EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/bench/webview_floor.c)
    target_link_libraries(bench_webview_floor PRIVATE PkgConfig::BENCH_WEBVIEW)
  endif()
endif()

# Twelve 20 MB screenshots through the desktop window's page bridge
# (bench/screenshot_bridge.sh), driven by the window flows' page driver.
# Only with the desktop binary: the sanitizer build leaves it out.
if(BRINDLEMOOR_BUILD_TESTS AND BRINDLEMOOR_BUILD_DESKTOP)
  pkg_check_modules(BENCH_X11_INPUT IMPORTED_TARGET x11 xtst)
  find_program(BENCH_XVFB Xvfb)
  find_program(BENCH_DBUS_RUN_SESSION dbus-run-session)
  if(BENCH_X11_INPUT_FOUND AND BENCH_XVFB AND BENCH_DBUS_RUN_SESSION)
    add_executable(bench_screenshot_bridge EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/bench/screenshot_bridge.cpp
                   ${CMAKE_SOURCE_DIR}/tests/platform/gtk/window_driver.cpp)
    target_link_libraries(bench_screenshot_bridge PRIVATE test_fakes PkgConfig::BENCH_X11_INPUT)
    add_dependencies(bench_screenshot_bridge brindlemoor-launcher)
    target_compile_definitions(bench_screenshot_bridge PRIVATE
      BM_LAUNCHER_BINARY="$<TARGET_FILE:brindlemoor-launcher>"
      BM_XVFB="${BENCH_XVFB}" BM_DBUS_RUN_SESSION="${BENCH_DBUS_RUN_SESSION}")
  endif()
endif()
