# Runs the front end's production build into DIST (called by the build, see
# modules/embedded_assets.cmake). Installs the locked npm packages first when
# they are missing.
if(NOT EXISTS ${FRONTEND}/node_modules)
  execute_process(COMMAND ${NPM} ci --no-audit --no-fund WORKING_DIRECTORY ${FRONTEND} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "npm ci failed in ${FRONTEND}")
  endif()
endif()
file(REMOVE_RECURSE ${DIST})
execute_process(COMMAND ${NPM} run build -- --outDir ${DIST} --emptyOutDir
  WORKING_DIRECTORY ${FRONTEND} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT EXISTS ${DIST}/index.html)
  message(FATAL_ERROR "npm run build failed in ${FRONTEND}")
endif()
file(TOUCH ${STAMP})
