# panel_library(<name> [LIBS <libs>...])
# A static library of every .cpp in the calling folder.
function(panel_library name)
  cmake_parse_arguments(PL "" "" "LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${PL_LIBS})
endfunction()

# panel_test(<name> LABEL unit|integration [SOURCES ...] [LIBS ...])
# A GoogleTest executable; without SOURCES it takes every .cpp of the calling folder. A cross build
# runs only the unit tests (under qemu), so there an integration test is built only when asked for
# by name and is not listed.
function(panel_test name)
  cmake_parse_arguments(PT "" "LABEL" "SOURCES;LIBS" ${ARGN})
  if(NOT PT_LABEL)
    set(PT_LABEL unit)
  endif()
  if(NOT PT_SOURCES)
    file(GLOB PT_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  set(listed TRUE)
  if(CMAKE_CROSSCOMPILING AND PT_LABEL STREQUAL "integration")
    set(listed FALSE)
  endif()
  add_executable(${name} ${PT_SOURCES})
  if(NOT listed)
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL TRUE)
  endif()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${PT_LIBS} GTest::gmock GTest::gtest_main)
  set(env "")
  if(CMAKE_CROSSCOMPILING)
    # Under qemu-user the test binary cannot exec itself again; death tests fork only.
    set(env ENVIRONMENT GTEST_DEATH_TEST_STYLE=fast)
  endif()
  if(NOT listed)
    return()
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${PT_LABEL} TIMEOUT 300 ${env})
endfunction()
