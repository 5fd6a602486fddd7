# Each layer folder is compiled whole, with its concern folders: a new file or folder needs no
# edit here. Windows-only folders (win32/) are added by their targets on Windows alone.
function(norvan_sources out)
    set(files)
    foreach(dir IN LISTS ARGN)
        file(GLOB_RECURSE found CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${dir}/*.cpp" "${PROJECT_SOURCE_DIR}/${dir}/*.h")
        list(FILTER found EXCLUDE REGEX "/win32/")
        list(APPEND files ${found})
    endforeach()
    set(${out} ${files} PARENT_SCOPE)
endfunction()
