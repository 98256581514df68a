# The page's font, cut at build time into a Latin and a Hangul file. Pages in
# the eight languages other than Korean show no Hangul, so with the two faces
# split by unicode-range the browser fetches only the small Latin file for
# them; kana, Han and the CJK punctuation are left out of both, so Japanese
# and Chinese text is drawn whole by that language's own system face.
find_program(PYFTSUBSET pyftsubset)
if(NOT PYFTSUBSET)
  message(FATAL_ERROR "pyftsubset not found: run tools/setup.sh (it installs fonttools)")
endif()

# The ranges each file holds; app.css declares the same ones as unicode-range.
set(SORVO_FONT_LATIN "U+0000-024F,U+0300-036F,U+1E00-1EFF,U+2000-206F,U+20A0-20CF,U+2100-214F,U+2190-21FF,U+2212")
set(SORVO_FONT_HANGUL "U+1100-11FF,U+3130-318F,U+A960-A97F,U+AC00-D7A3,U+D7B0-D7FF")

# sorvo_font_subsets(<var> <source font> <out dir>): makes <out dir>/fonts/
# Pretendard.woff2 (Hangul) and Pretendard-Latin.woff2 and sets <var> to both.
function(sorvo_font_subsets var source outdir)
  set(made "")
  foreach(part IN ITEMS HANGUL LATIN)
    if(part STREQUAL "HANGUL")
      set(file ${outdir}/fonts/Pretendard.woff2)
    else()
      set(file ${outdir}/fonts/Pretendard-Latin.woff2)
    endif()
    add_custom_command(
      OUTPUT ${file}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${outdir}/fonts
      COMMAND ${PYFTSUBSET} ${source} --output-file=${file} --flavor=woff2 --layout-features=*
              --unicodes=${SORVO_FONT_${part}}
      DEPENDS ${source}
      COMMENT "Cutting the ${part} part of the page font"
      VERBATIM)
    list(APPEND made ${file})
  endforeach()
  set(${var} ${made} PARENT_SCOPE)
endfunction()
