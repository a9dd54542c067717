# Simulated outside libraries: shared libraries under the exact file names the system loads.
#
# qz_simulator(<target> OUTPUT_NAME <file> SOURCES ... [DEPS ...] [ROOT <folder>]
#              [SUBFOLDER <path>])
#   Builds <file> (for example "qzpxicfgapi.dll", no "lib" prefix, no ".so" suffix) into
#   <root>/<path>, from an object library <target>_objects that the variants share. The root is
#   the folder the system is pointed at: ${QZSIM_LIBRARY_DIR}, the one folder of the libraries
#   loaded by bare name, unless given; ${QZSIM_INSTALL_DIR} with SUBFOLDER Drivers for a library
#   the system loads from its install path's "Drivers\" folder. The simulator links libqzsimctl.
#
# qz_simulator_variant(<target> <variant> OMIT <entry point>...)
#   Builds the same objects as <target>_<variant>, the same file name, without exporting the
#   listed entry points, into ${QZSIM_VARIANT_DIR}/<target>_<variant>/, the variant's own root,
#   below which it keeps <target>'s SUBFOLDER.
#
# Each simulator and variant target has the properties QZSIM_FOLDER, the folder holding its
# file (for QZ_LIBRARY_PATH), and QZSIM_ROOT, its root (the same folder unless a SUBFOLDER is
# given; for a "Drivers" library the install path to give the system).
#
# qz_simulator_folders(<test target> <simulator or variant target>...)
#   Builds the simulators before the test and gives it, per simulator, the compile definitions
#   QZSIM_FOLDER_<TARGET IN UPPER CASE>="<folder>" (for example QZSIM_FOLDER_SIMULATORS_QZPXICFGAPI
#   or QZSIM_FOLDER_SIMULATORS_QZPXICFGAPI_NO_REENUMERATE) and QZSIM_ROOT_<TARGET IN UPPER
#   CASE>="<root>", so that the test can point QZ_LIBRARY_PATH or the install path at it at run
#   time.

# Cache entries, so that every folder of the build (tests/ too) sees them.
set(QZSIM_LIBRARY_DIR ${CMAKE_BINARY_DIR}/simulators/lib CACHE INTERNAL "Folder of the simulators")
set(QZSIM_VARIANT_DIR ${CMAKE_BINARY_DIR}/simulators/variants CACHE INTERNAL "Folder of the variants")
set(QZSIM_INSTALL_DIR ${CMAKE_BINARY_DIR}/simulators/install CACHE INTERNAL
    "Install path of the simulated drivers")

function(qz_simulator target)
    cmake_parse_arguments(ARG "" "OUTPUT_NAME;ROOT;SUBFOLDER" "SOURCES;DEPS" ${ARGN})
    if(NOT ARG_OUTPUT_NAME OR NOT ARG_SOURCES)
        message(FATAL_ERROR "qz_simulator(${target}) needs OUTPUT_NAME and SOURCES")
    endif()
    if(NOT ARG_ROOT)
        set(ARG_ROOT ${QZSIM_LIBRARY_DIR})
    endif()
    add_library(${target}_objects OBJECT ${ARG_SOURCES})
    qz_target(${target}_objects)
    # A GNU unique symbol (a static of an inline function) would make dlclose keep the library.
    target_compile_options(${target}_objects PRIVATE -fno-gnu-unique)
    target_link_libraries(${target}_objects PUBLIC simulators_qzsimctl ${ARG_DEPS})
    _qz_simulator_link(${target} ${target} ${ARG_OUTPUT_NAME} ${ARG_ROOT} "${ARG_SUBFOLDER}" ""
        "${ARG_DEPS}")
    set_target_properties(${target} PROPERTIES
        QZSIM_OUTPUT_NAME ${ARG_OUTPUT_NAME} QZSIM_DEPS "${ARG_DEPS}"
        QZSIM_SUBFOLDER "${ARG_SUBFOLDER}")
endfunction()

function(qz_simulator_variant target variant)
    cmake_parse_arguments(ARG "" "" "OMIT" ${ARGN})
    if(NOT ARG_OMIT)
        message(FATAL_ERROR "qz_simulator_variant(${target} ${variant}) needs OMIT")
    endif()
    get_target_property(output ${target} QZSIM_OUTPUT_NAME)
    get_target_property(deps ${target} QZSIM_DEPS)
    get_target_property(subfolder ${target} QZSIM_SUBFOLDER)
    _qz_simulator_link(${target}_${variant} ${target} ${output}
        ${QZSIM_VARIANT_DIR}/${target}_${variant} "${subfolder}" "${ARG_OMIT}" "${deps}")
endfunction()

function(qz_simulator_folders test)
    foreach(simulator ${ARGN})
        add_dependencies(${test} ${simulator})
        get_target_property(folder ${simulator} QZSIM_FOLDER)
        get_target_property(root ${simulator} QZSIM_ROOT)
        string(TOUPPER ${simulator} name)
        target_compile_definitions(${test} PRIVATE QZSIM_FOLDER_${name}="${folder}"
            QZSIM_ROOT_${name}="${root}")
    endforeach()
endfunction()

# One shared library of <base>'s objects in <root>/<subfolder>; the omitted entry points are made
# local by a version script, so that a lookup of them fails as it does for a library that lacks
# them.
function(_qz_simulator_link target base output root subfolder omit deps)
    set(folder ${root})
    if(subfolder)
        set(folder ${root}/${subfolder})
    endif()
    add_library(${target} SHARED $<TARGET_OBJECTS:${base}_objects>)
    target_link_libraries(${target} PUBLIC simulators_qzsimctl ${deps})
    set_target_properties(${target} PROPERTIES
        PREFIX "" SUFFIX "" OUTPUT_NAME ${output}
        LIBRARY_OUTPUT_DIRECTORY ${folder}
        QZSIM_FOLDER ${folder} QZSIM_ROOT ${root})
    if(omit)
        set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
        list(JOIN omit "; " names)
        file(WRITE ${script} "{ global: *; local: ${names}; };\n")
        target_link_options(${target} PRIVATE -Wl,--version-script=${script})
        set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script})
    endif()
endfunction()
