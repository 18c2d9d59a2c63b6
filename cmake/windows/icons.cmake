# vardel_icons in the Windows build. Its build runs programs of this machine
# (the SVG renderer, LLVM's compiler and linker for 32-bit Windows), so the
# DLL comes from a native build of the same sources, made for this build and
# copied to icons/. Its tests then read it as the 64-bit host does, as a data
# file through Windows' own LoadLibraryExW and FindResourceW, under Wine.
include(ExternalProject)
include(ProcessorCount)
ProcessorCount(icons_jobs)

set(icons_native_dir ${CMAKE_BINARY_DIR}/icons-native)
set(icons_native_dll ${icons_native_dir}/icons/vardel_icons.dll)
ExternalProject_Add(vardel_icons_native
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${icons_native_dir}
  CMAKE_ARGS
    -DCMAKE_BUILD_TYPE=Release
    -DVARDEL_WERROR=${VARDEL_WERROR}
    -DVARDEL_BUILD_TESTS=OFF
    -DVARDEL_BUILD_BENCH=OFF
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${icons_native_dir} --target vardel_icons
    --parallel ${icons_jobs}
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${icons_native_dll})

set(VARDEL_ICONS_DLL ${CMAKE_BINARY_DIR}/icons/vardel_icons.dll)
add_custom_command(OUTPUT ${VARDEL_ICONS_DLL}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${icons_native_dll} ${VARDEL_ICONS_DLL}
  DEPENDS ${icons_native_dll} vardel_icons_native
  VERBATIM)
add_custom_target(vardel_icons ALL DEPENDS ${VARDEL_ICONS_DLL})

if(VARDEL_BUILD_TESTS)
  include(GoogleTest)
  set(icons_tests ${PROJECT_SOURCE_DIR}/icons/tests)
  add_executable(icons_library_test
    ${icons_tests}/library_test.cpp ${icons_tests}/support.cpp ${icons_tests}/names.cpp)
  target_include_directories(icons_library_test PRIVATE ${icons_tests})
  target_compile_definitions(icons_library_test PRIVATE VARDEL_ICONS_DLL="${VARDEL_ICONS_DLL}")
  target_link_libraries(icons_library_test PRIVATE winres GTest::gtest_main)
  add_dependencies(icons_library_test vardel_icons)
  gtest_discover_tests(icons_library_test DISCOVERY_MODE PRE_TEST)
endif()
