# Copies vkd3dsh.dll from the first folder of FROM (a list) that holds it into TO; says so
# when none does (the build goes on: the tests that need the compiler are skipped).
foreach(dir IN LISTS FROM)
    if(EXISTS ${dir}/vkd3dsh.dll)
        configure_file(${dir}/vkd3dsh.dll ${TO}/vkd3dsh.dll COPYONLY)
        return()
    endif()
endforeach()
file(REMOVE ${TO}/vkd3dsh.dll)
list(JOIN FROM " or " folders)
message(STATUS "no vkd3dsh.dll in ${folders}: scripts/sm3-compiler.sh builds it")
