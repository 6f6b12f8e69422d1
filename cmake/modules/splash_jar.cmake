# Embeds the splash jar (src/minecraft/resources/brindlemoor-splash.jar) into the
# core as a byte array. The jar holds META-INF/MANIFEST.MF and the title picture
# assets/minecraft/textures/gui/title/mojang.png (1024 x 1024), all entries
# dated 1980-01-01 so that rebuilding it from the same picture gives the same bytes.
set(SPLASH_JAR ${CMAKE_SOURCE_DIR}/src/minecraft/resources/brindlemoor-splash.jar)
set(SPLASH_CPP ${CMAKE_BINARY_DIR}/generated/splash_jar_data.cpp)
add_custom_command(
  OUTPUT ${SPLASH_CPP}
  COMMAND ${CMAKE_COMMAND} -DIN=${SPLASH_JAR} -DOUT=${SPLASH_CPP} -P ${CMAKE_SOURCE_DIR}/cmake/embed_splash_jar.cmake
  DEPENDS ${SPLASH_JAR} ${CMAKE_SOURCE_DIR}/cmake/embed_splash_jar.cmake
  COMMENT "Embedding the splash jar")
target_sources(brindlemoor_minecraft PRIVATE ${SPLASH_CPP})
