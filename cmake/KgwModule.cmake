# kgw_module(<target> [DEPS <targets>...])
# A static library made of every .cpp/.h in the calling folder and its subfolders (the engine's rooms). Globbing keeps
# the build files out of the way when a module grows a file; CONFIGURE_DEPENDS makes a new file show up at the next
# build.
function(kgw_module target)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC kgw_common ${ARG_DEPS})
endfunction()

# kgw_test(<name> SOURCES <files>... DEPS <targets>... [DB])
# A Qt Test executable run by CTest. DB tests get the throwaway MariaDB through the test-db fixture.
function(kgw_test name)
    cmake_parse_arguments(ARG "DB;WIDGETS" "TIMEOUT" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE kgw_common kgw_testsupport Qt6::Test ${ARG_DEPS})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests-bin)
    add_test(NAME ${name} COMMAND ${name})
    set(env "KGW_BIN_DIR=${CMAKE_BINARY_DIR}/bin" "KGW_TEST_DB_DIR=${KGW_TEST_DB_DIR}"
            "KGW_SOURCE_DIR=${PROJECT_SOURCE_DIR}" "QT_QPA_PLATFORM=offscreen")
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}")
    if(ARG_TIMEOUT)
        set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
    endif()
    if(ARG_DB)
        set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED testdb)
    endif()
endfunction()

# kgw_test_folder(DEPS <targets>... [NEEDS <targets>...])
# Every tst_*.cpp in the calling folder becomes one test executable of the same name; the other .cpp files of the
# folder are shared helpers, built once and linked into each. NEEDS names targets that must be built before the
# tests run (the connector libraries, kovragw-ctl). The folder's tests carry its name as a CTest label and build
# together as the target tests_<folder>, so that a build can make and run one part of the suite (the sanitizer
# builds of scripts/test do).
function(kgw_test_folder)
    cmake_parse_arguments(ARG "" "" "DEPS;NEEDS" ${ARGN})
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
    file(GLOB helpers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    list(FILTER helpers EXCLUDE REGEX "/tst_[^/]*\\.cpp$")
    # The folder's helpers are compiled once into a library of their own, not again for every test.
    get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    set(helperlib kgw_testhelpers_${folder})
    if(helpers)
        add_library(${helperlib} STATIC ${helpers})
        target_include_directories(${helperlib} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
        target_link_libraries(${helperlib} PUBLIC kgw_common kgw_testsupport Qt6::Test ${ARG_DEPS})
    endif()
    add_custom_target(tests_${folder})
    foreach(test ${tests})
        get_filename_component(name ${test} NAME_WE)
        if(helpers)
            kgw_test(${name} DB TIMEOUT 600 SOURCES ${test} DEPS ${helperlib} ${ARG_DEPS})
        else()
            kgw_test(${name} DB TIMEOUT 600 SOURCES ${test} DEPS ${ARG_DEPS})
        endif()
        target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
        set_tests_properties(${name} PROPERTIES LABELS ${folder})
        add_dependencies(tests_${folder} ${name})
        if(ARG_NEEDS)
            add_dependencies(${name} ${ARG_NEEDS})
        endif()
    endforeach()
endfunction()
