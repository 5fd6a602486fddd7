# Compiles a target's sources in groups of NORVAN_UNITY_GROUP_SIZE, each group as one file: scripts/unity-groups
# keeps apart two sources that declare the same name at file scope. The groups are made when
# CMake configures; after adding such a name to a file, a "redefinition" error between two
# sources goes away on re-running cmake (or, better, with a name of its own).
function(norvan_unity_groups target)
    if(NOT NORVAN_UNITY_BUILD OR NOT TARGET ${target})
        return()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(dir ${target} SOURCE_DIR)
    set(paths)
    foreach(source IN LISTS sources)
        # The test programs share test_main.cpp: a source's group is a property of the file.
        if(source MATCHES "\\.cpp$" AND NOT source MATCHES "/test_main\\.cpp$|^test_main\\.cpp$")
            cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${dir}" OUTPUT_VARIABLE path)
            list(APPEND paths "${path}")
        endif()
    endforeach()
    set(listing "${CMAKE_BINARY_DIR}/unity/${target}.sources")
    set(groups "${CMAKE_BINARY_DIR}/unity/${target}.groups")
    list(JOIN paths "\n" text)
    file(WRITE "${listing}" "${text}\n")
    execute_process(COMMAND "${Python3_EXECUTABLE}" "${PROJECT_SOURCE_DIR}/scripts/unity-groups" ${NORVAN_UNITY_GROUP_SIZE} "${listing}"
        "${groups}" RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "scripts/unity-groups failed for ${target}")
    endif()
    file(STRINGS "${groups}" lines)
    foreach(line IN LISTS lines)
        if(line MATCHES "^([0-9]+) (.+)$")
            set_source_files_properties("${CMAKE_MATCH_2}" TARGET_DIRECTORY ${target}
                PROPERTIES UNITY_GROUP "${target}_${CMAKE_MATCH_1}")
        endif()
    endforeach()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
endfunction()
