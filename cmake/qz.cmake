# Common settings of every target of ours.

set(QZ_WARNING_FLAGS -Wall -Wextra)
if(QZ_WARNINGS_AS_ERRORS)
    list(APPEND QZ_WARNING_FLAGS -Werror)
endif()

if(QZ_SANITIZE STREQUAL "asan")
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
elseif(QZ_SANITIZE STREQUAL "tsan")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(NOT QZ_SANITIZE STREQUAL "")
    message(FATAL_ERROR "QZ_SANITIZE must be empty, asan or tsan")
endif()

if(QZ_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

# Recorded source places are repository-relative.
add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=)

# qz_target(<target>): warnings and include root for a target of ours.
function(qz_target target)
    target_compile_options(${target} PRIVATE ${QZ_WARNING_FLAGS})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
        target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    else()
        target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    endif()
endfunction()

# qz_library(<target> SOURCES ... [DEPS ...]): one folder, one static library.
function(qz_library target)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_library(${target} STATIC ${ARG_SOURCES})
    qz_target(${target})
    if(ARG_DEPS)
        target_link_libraries(${target} PUBLIC ${ARG_DEPS})
    endif()
endfunction()

# qz_test(<target> SOURCES ... [DEPS ...] [LABELS ...] [ENV ...]): one test executable.
function(qz_test target)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS;ENV" ${ARGN})
    add_executable(${target} ${ARG_SOURCES})
    qz_target(${target})
    target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gmock GTest::gtest_main)
    # Tests never inherit the caller's machine settings. The environment and the labels are
    # lists, which gtest_discover_tests' PROPERTIES would split into further property names
    # and values: they are set by a script that CTest runs after the discovered tests'.
    set(env "QZ_REGISTRY=" "QZ_COMMON_APPDATA=" "QZ_LIBRARY_PATH=" "QZSIM_MACHINE=" "QZ_DEBUG_OUTPUT=" ${ARG_ENV})
    set(props "ENVIRONMENT \"${env}\"")
    if(ARG_LABELS)
        string(APPEND props " LABELS \"${ARG_LABELS}\"")
    endif()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60)
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}_properties.cmake)
    file(WRITE ${script} "if(${target}_TESTS)\n"
        "  set_tests_properties(\${${target}_TESTS} PROPERTIES ${props})\n"
        "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()

# qz_fuzz(<target> SOURCES ... DEPS ...): a libFuzzer target run for a bounded time by CTest.
function(qz_fuzz target)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${target} ${ARG_SOURCES})
    qz_target(${target})
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${target} PRIVATE ${ARG_DEPS})
    # The target writes its own seeds into the corpus folder named by QZ_FUZZ_SEEDS.
    set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${target}_corpus)
    file(MAKE_DIRECTORY ${corpus})
    add_test(NAME ${target}
        COMMAND $<TARGET_FILE:${target}> -max_total_time=${QZ_FUZZ_SECONDS} -print_final_stats=1 ${corpus})
    set_tests_properties(${target} PROPERTIES ENVIRONMENT "QZ_FUZZ_SEEDS=${corpus}")
    set_tests_properties(${target} PROPERTIES LABELS fuzz TIMEOUT 600)
endfunction()
