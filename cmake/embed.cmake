# Embeds every file of a folder into the executable as byte arrays. The host
# generator is built once; each embedded set becomes one generated source with
# a function sorvo::embed::<set>() that the owning module declares and calls.
add_executable(embed_gen ${CMAKE_SOURCE_DIR}/cmake/embed_gen.cpp)

# sorvo_embed(<var> <dir> <prefix>): sets <var>_SOURCE to the generated file.
# The function name is the folder's last component (locales, web, ...).
function(sorvo_embed var dir prefix)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*)
  list(SORT files)
  get_filename_component(fn ${dir} NAME)
  string(MAKE_C_IDENTIFIER ${fn} fn)
  set(out ${CMAKE_BINARY_DIR}/generated/embed_${var}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND embed_gen ${out} ${fn} "${prefix}" ${CMAKE_SOURCE_DIR}/${dir} ${files}
    DEPENDS embed_gen ${files}
    COMMENT "Embedding ${dir}"
    VERBATIM)
  set(${var}_SOURCE ${out} PARENT_SCOPE)
endfunction()
