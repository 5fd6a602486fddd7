# Refuses a compiler that gets the temporaries of a coroutine statement wrong: the program's flows
# are coroutines, and such a compiler corrupts the heap on an ordinary tap, far from the cause.
# tests/toolchain/coroutine_shapes.cpp runs here unoptimised and optimised, on QCoro's task too, so
# it needs QtCore and QCoro. It runs again whenever the compiler, its flags or the test change
# (./test runs it with the build's own flags as well).
find_package(Qt6 REQUIRED COMPONENTS Core)
find_package(QCoro6 REQUIRED COMPONENTS Core)
set(norvan_shapes_source "${PROJECT_SOURCE_DIR}/tests/toolchain/coroutine_shapes.cpp")
file(SHA256 "${norvan_shapes_source}" norvan_shapes_hash)
set(norvan_shapes_key
    "${CMAKE_CXX_COMPILER} ${CMAKE_CXX_COMPILER_VERSION} [${CMAKE_CXX_FLAGS}] [${CMAKE_EXE_LINKER_FLAGS}] ${norvan_shapes_hash}")
if(NOT NORVAN_COROUTINE_SHAPES_PASSED STREQUAL norvan_shapes_key)
    foreach(level -O0 -O2)
        try_run(shapes_run shapes_compiled "${CMAKE_BINARY_DIR}/coroutine-shapes${level}"
            "${norvan_shapes_source}"
            COMPILE_DEFINITIONS ${level} CXX_STANDARD 20 CXX_STANDARD_REQUIRED ON
            LINK_LIBRARIES Qt6::Core QCoro6::Core
            COMPILE_OUTPUT_VARIABLE shapes_compile_output RUN_OUTPUT_VARIABLE shapes_output)
        if(NOT shapes_compiled)
            message(FATAL_ERROR "${shapes_compile_output}\n"
                "${CMAKE_CXX_COMPILER} cannot compile C++20 coroutines: install Debian's Clang 16 "
                "(scripts/setup) and configure a new build folder.")
        endif()
        if(NOT shapes_run EQUAL 0)
            string(REGEX MATCH "[0-9]+ failed" shapes_failed "${shapes_output}")
            if(NOT shapes_failed)
                set(shapes_failed "a crash on the last one")
            endif()
            message(STATUS "Coroutine shapes at ${level}:\n${shapes_output}")
            message(FATAL_ERROR "${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION} is refused because it destroys "
                "temporaries of a coroutine statement twice or keeps them alive (at ${level}, ${shapes_failed} "
                "of the shapes listed above): install Debian's Clang 16 (scripts/setup) and configure a new "
                "build folder with it, or name it with -DCMAKE_CXX_COMPILER=clang++-16.")
        endif()
    endforeach()
    set(NORVAN_COROUTINE_SHAPES_PASSED "${norvan_shapes_key}" CACHE INTERNAL
        "Compiler, flags and test that passed the coroutine shapes")
endif()
