# Copies vkd3dsh.dll from the first folder of FROM (a list) that holds it into TO; says so
# when none does (the build then stops at the core's built-in shaders, which are compiled with
# it: scripts/builtin-shader.sh says to run scripts/setup.sh).
foreach(dir IN LISTS FROM)
    if(EXISTS ${dir}/vkd3dsh.dll)
        configure_file(${dir}/vkd3dsh.dll ${TO}/vkd3dsh.dll COPYONLY)
        return()
    endif()
endforeach()
file(REMOVE ${TO}/vkd3dsh.dll)
list(JOIN FROM " or " folders)
message(STATUS "no vkd3dsh.dll in ${folders}: bash scripts/setup.sh builds it")
