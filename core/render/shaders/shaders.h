// Resource ids of the shader sources (RCDATA).
#define TARNFLY_PICTURE_SHADER 101
#define TARNFLY_DISPLAY_SHADER 102
#define TARNFLY_PASS_THROUGH_SHADER 103
// The built-in byte code of the six compilations, in their order (RCDATA, compiled by the build:
// cmake/builtin_shaders.cmake).
#define TARNFLY_BUILTIN_SHADER_0 110
#define TARNFLY_BUILTIN_SHADER_1 111
#define TARNFLY_BUILTIN_SHADER_2 112
#define TARNFLY_BUILTIN_SHADER_3 113
#define TARNFLY_BUILTIN_SHADER_4 114
#define TARNFLY_BUILTIN_SHADER_5 115
