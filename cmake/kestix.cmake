# kx_core_library(NAME SOURCES...): a core library (Qt Core and zlib only).
function(kx_core_library name)
  add_library(${name} STATIC ${ARGN})
  target_link_libraries(${name} PUBLIC Qt6::Core ZLIB::ZLIB)
endfunction()

# kx_paint_library(NAME SOURCES...): a painting library on top of the core:
# Qt Core and Gui (QPainter, fonts, images, PDF), no widgets, so that a widget
# include in a painting file fails the build and kestix-xafs can draw charts
# without linking Qt Widgets.
function(kx_paint_library name)
  add_library(${name} STATIC ${ARGN})
  target_link_libraries(${name} PUBLIC kestixCore Qt6::Core Qt6::Gui)
endfunction()

# kx_gui_library(NAME SOURCES...): a widget library on top of the core.
function(kx_gui_library name)
  add_library(${name} STATIC ${ARGN})
  target_link_libraries(${name} PUBLIC kestixCore Qt6::Core Qt6::Gui Qt6::Widgets)
  # Headers of a widget library include its generated form headers, so users
  # of the library see them too.
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/include)
endfunction()

# kx_add_test(NAME SOURCES... LIBS libs...): one QtTest executable registered
# with CTest, run headless. KX_SAMPLES_DIR holds real sample spectra,
# KX_DEMO_SPECTRA_DIR the real spectra the demo collection is built from.
set(KX_SAMPLES_DIR "${CMAKE_SOURCE_DIR}/tests/data/samples")
set(KX_DEMO_SPECTRA_DIR "${CMAKE_SOURCE_DIR}/demo/spectra")
function(kx_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
  target_compile_definitions(${name} PRIVATE
    KX_SAMPLES_DIR="${KX_SAMPLES_DIR}"
    KX_DEMO_SPECTRA_DIR="${KX_DEMO_SPECTRA_DIR}"
    KX_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    KX_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data")
  add_test(NAME ${name} COMMAND ${name})
  # The user's data folder (diagnostic files of kestix-xafs search, the
  # window's --user-data), configuration folder (the window's memory between
  # runs) and cache folder (the download cache) are the build tree's, never
  # the home's; each suite has a cache folder of its own, emptied before
  # every run, so that no suite reads what another (or an earlier run on the
  # same port) left there.
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;XDG_DATA_HOME=${CMAKE_BINARY_DIR}/test-user-data;XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-user-config;XDG_CACHE_HOME=${CMAKE_BINARY_DIR}/test-user-cache/${name}"
    FIXTURES_REQUIRED kxEmptyCaches
    TIMEOUT 300)
endfunction()

# Before the suites: their cache folders emptied.
function(kx_add_cache_cleanup)
  add_test(NAME kx_empty_test_caches COMMAND ${CMAKE_COMMAND} -E rm -rf ${CMAKE_BINARY_DIR}/test-user-cache)
  set_tests_properties(kx_empty_test_caches PROPERTIES FIXTURES_SETUP kxEmptyCaches)
endfunction()
