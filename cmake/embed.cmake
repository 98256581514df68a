# Embeds every file of a folder into the executable as byte arrays. The host
# generator is built once; each embedded set becomes one generated source with
# a function sorvo::embed::<set>() that the owning module declares and calls.
add_executable(embed_gen ${CMAKE_SOURCE_DIR}/cmake/embed_gen.cpp)

# sorvo_embed(<var> <dir> <prefix> [GENERATED_DIR <gdir> GENERATED <files>...]):
# sets <var>_SOURCE to the generated file. The function name is the folder's
# last component (locales, web, ...). GENERATED names files that the build
# makes below <gdir>; they are embedded beside the folder's own files, named
# by their path relative to <gdir>.
function(sorvo_embed var dir prefix)
  cmake_parse_arguments(E "" "GENERATED_DIR" "GENERATED" ${ARGN})
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*)
  list(SORT files)
  list(APPEND files ${E_GENERATED})
  get_filename_component(fn ${dir} NAME)
  string(MAKE_C_IDENTIFIER ${fn} fn)
  set(out ${CMAKE_BINARY_DIR}/generated/embed_${var}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND embed_gen ${out} ${fn} "${prefix}" "${CMAKE_SOURCE_DIR}/${dir};${E_GENERATED_DIR}" ${files}
    DEPENDS embed_gen ${files}
    COMMENT "Embedding ${dir}"
    VERBATIM)
  set(${var}_SOURCE ${out} PARENT_SCOPE)
endfunction()
