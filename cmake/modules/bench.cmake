# Benchmarks: separate executables, never part of the tests. Built on demand
# (ninja -C build bench_sha256) by the scripts under bench/.
add_executable(bench_sha256 EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/bench/sha256_throughput.cpp)
target_link_libraries(bench_sha256 PRIVATE brindlemoor_common)
