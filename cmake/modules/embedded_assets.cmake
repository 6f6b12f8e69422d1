# The front end inside the binaries: `npm run build` in frontend/ (when the Vite
# project is there), every file of its output Brotli-compressed into a generated
# C++ table, and the application's own icons as plain byte tables.

pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlienc libbrotlidec)
target_link_libraries(brindlemoor_app PUBLIC PkgConfig::BROTLI)

add_executable(embed_assets ${CMAKE_SOURCE_DIR}/tools/embed_assets.cpp)
target_link_libraries(embed_assets PRIVATE PkgConfig::BROTLI OpenSSL::Crypto)

# bm_asset_table(<library> <function> <dist folder> <stamp or file the dist depends on>)
# makes a static library whose one function answers the table of that folder.
function(bm_asset_table library func dist depends)
  set(out ${CMAKE_BINARY_DIR}/generated/${library}.cpp)
  set(dist_files)
  if(NOT depends)
    # A folder of the source tree: its files are the dependencies.
    file(GLOB_RECURSE dist_files CONFIGURE_DEPENDS ${dist}/*)
  endif()
  add_custom_command(OUTPUT ${out}
    COMMAND embed_assets table ${func} ${dist} ${out}
    DEPENDS embed_assets ${depends} ${dist_files}
    COMMENT "Embedding ${dist}"
    VERBATIM)
  add_library(${library} STATIC ${out})
  target_link_libraries(${library} PUBLIC brindlemoor_app)
endfunction()

# bm_blob_library(<library> <function> <file> [<function> <file> ...])
function(bm_blob_library library)
  set(sources)
  set(args ${ARGN})
  while(args)
    list(POP_FRONT args func file)
    string(REPLACE "::" "_" stem ${func})
    set(out ${CMAKE_BINARY_DIR}/generated/${library}_${stem}.cpp)
    add_custom_command(OUTPUT ${out}
      COMMAND embed_assets blob ${func} ${file} ${out}
      DEPENDS embed_assets ${file}
      VERBATIM)
    list(APPEND sources ${out})
  endwhile()
  add_library(${library} STATIC ${sources})
endfunction()

set(BM_FRONTEND_DIR ${CMAKE_SOURCE_DIR}/frontend)
if(EXISTS ${BM_FRONTEND_DIR}/package.json)
  find_program(NPM_EXECUTABLE npm REQUIRED)
  # Built into the build folder, so worktrees and build types never share output.
  set(BM_FRONTEND_DIST ${CMAKE_BINARY_DIR}/frontend-dist)
  set(frontend_stamp ${CMAKE_BINARY_DIR}/frontend-dist.stamp)
  file(GLOB_RECURSE frontend_sources CONFIGURE_DEPENDS
    ${BM_FRONTEND_DIR}/src/* ${BM_FRONTEND_DIR}/public/* ${BM_FRONTEND_DIR}/index.html
    ${BM_FRONTEND_DIR}/package.json ${BM_FRONTEND_DIR}/package-lock.json
    ${BM_FRONTEND_DIR}/vite.config.* ${BM_FRONTEND_DIR}/tsconfig*.json)
  list(FILTER frontend_sources EXCLUDE REGEX "/node_modules/")
  add_custom_command(OUTPUT ${frontend_stamp}
    COMMAND ${CMAKE_COMMAND} -DNPM=${NPM_EXECUTABLE} -DFRONTEND=${BM_FRONTEND_DIR} -DDIST=${BM_FRONTEND_DIST}
            -DSTAMP=${frontend_stamp} -P ${CMAKE_SOURCE_DIR}/cmake/build_frontend.cmake
    DEPENDS ${frontend_sources} ${CMAKE_SOURCE_DIR}/cmake/build_frontend.cmake
    COMMENT "Building the front end (npm run build)"
    VERBATIM)
  set(BM_FRONTEND_DEPENDS ${frontend_stamp})
else()
  # Without the Vite project: a plain page that reaches the core through the bridge.
  set(BM_FRONTEND_DIST ${CMAKE_SOURCE_DIR}/tests/fixtures/shell_dist)
  set(BM_FRONTEND_DEPENDS "")
endif()

bm_asset_table(brindlemoor_frontend_assets bm::embedded::frontend_assets ${BM_FRONTEND_DIST} "${BM_FRONTEND_DEPENDS}")

set(BM_ICON_DIR ${CMAKE_SOURCE_DIR}/src/platform/icons)
bm_blob_library(brindlemoor_icons
  bm::embedded::window_icon_png ${BM_ICON_DIR}/128x128.png
  bm::embedded::tray_icon_png ${BM_ICON_DIR}/tray.png)
