# Simulated outside libraries: shared libraries under the exact file names the system loads.
#
# qz_simulator(<target> OUTPUT_NAME <file> SOURCES ... [DEPS ...])
#   Builds <file> (for example "qzpxicfgapi.dll", no "lib" prefix, no ".so" suffix) into
#   ${QZSIM_LIBRARY_DIR}, the one folder of every simulator, from an object library
#   <target>_objects that the variants share. The simulator links libqzsimctl.
#
# qz_simulator_variant(<target> <variant> OMIT <entry point>...)
#   Builds the same objects as <target>_<variant>, the same file name, without exporting the
#   listed entry points, into ${QZSIM_VARIANT_DIR}/<target>_<variant>/.
#
# Each simulator and variant target has the property QZSIM_FOLDER: the folder holding its file,
# for QZ_LIBRARY_PATH.
#
# qz_simulator_folders(<test target> <simulator or variant target>...)
#   Builds the simulators before the test and gives it, per simulator, the compile definition
#   QZSIM_FOLDER_<TARGET IN UPPER CASE>="<folder>" (for example QZSIM_FOLDER_SIMULATORS_QZPXICFGAPI
#   or QZSIM_FOLDER_SIMULATORS_QZPXICFGAPI_NO_REENUMERATE), so that the test can point
#   QZ_LIBRARY_PATH at it at run time.

# Cache entries, so that every folder of the build (tests/ too) sees them.
set(QZSIM_LIBRARY_DIR ${CMAKE_BINARY_DIR}/simulators/lib CACHE INTERNAL "Folder of the simulators")
set(QZSIM_VARIANT_DIR ${CMAKE_BINARY_DIR}/simulators/variants CACHE INTERNAL "Folder of the variants")

function(qz_simulator target)
    cmake_parse_arguments(ARG "" "OUTPUT_NAME" "SOURCES;DEPS" ${ARGN})
    if(NOT ARG_OUTPUT_NAME OR NOT ARG_SOURCES)
        message(FATAL_ERROR "qz_simulator(${target}) needs OUTPUT_NAME and SOURCES")
    endif()
    add_library(${target}_objects OBJECT ${ARG_SOURCES})
    qz_target(${target}_objects)
    # A GNU unique symbol (a static of an inline function) would make dlclose keep the library.
    target_compile_options(${target}_objects PRIVATE -fno-gnu-unique)
    target_link_libraries(${target}_objects PUBLIC simulators_qzsimctl ${ARG_DEPS})
    _qz_simulator_link(${target} ${target} ${ARG_OUTPUT_NAME} ${QZSIM_LIBRARY_DIR} "" "${ARG_DEPS}")
    set_target_properties(${target} PROPERTIES
        QZSIM_OUTPUT_NAME ${ARG_OUTPUT_NAME} QZSIM_DEPS "${ARG_DEPS}")
endfunction()

function(qz_simulator_variant target variant)
    cmake_parse_arguments(ARG "" "" "OMIT" ${ARGN})
    if(NOT ARG_OMIT)
        message(FATAL_ERROR "qz_simulator_variant(${target} ${variant}) needs OMIT")
    endif()
    get_target_property(output ${target} QZSIM_OUTPUT_NAME)
    get_target_property(deps ${target} QZSIM_DEPS)
    _qz_simulator_link(${target}_${variant} ${target} ${output}
        ${QZSIM_VARIANT_DIR}/${target}_${variant} "${ARG_OMIT}" "${deps}")
endfunction()

function(qz_simulator_folders test)
    foreach(simulator ${ARGN})
        add_dependencies(${test} ${simulator})
        get_target_property(folder ${simulator} QZSIM_FOLDER)
        string(TOUPPER ${simulator} name)
        target_compile_definitions(${test} PRIVATE QZSIM_FOLDER_${name}="${folder}")
    endforeach()
endfunction()

# One shared library of <base>'s objects; the omitted entry points are made local by a version
# script, so that a lookup of them fails as it does for a library that lacks them.
function(_qz_simulator_link target base output folder omit deps)
    add_library(${target} SHARED $<TARGET_OBJECTS:${base}_objects>)
    target_link_libraries(${target} PUBLIC simulators_qzsimctl ${deps})
    set_target_properties(${target} PROPERTIES
        PREFIX "" SUFFIX "" OUTPUT_NAME ${output}
        LIBRARY_OUTPUT_DIRECTORY ${folder}
        QZSIM_FOLDER ${folder})
    if(omit)
        set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
        list(JOIN omit "; " names)
        file(WRITE ${script} "{ global: *; local: ${names}; };\n")
        target_link_options(${target} PRIVATE -Wl,--version-script=${script})
        set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script})
    endif()
endfunction()
