# protocol/requests.h as the reference shows it: the request codes, which the header makes from
# protocol/requests.def with a macro that Doxygen does not follow into the list, written out one
# constant a code, each with the list's comment above its row and its direction, so that each
# has an entry of its own and the search finds it.
#   -DHEADER=<requests.h> -DLIST=<requests.def> -DOUT=<the header written out>
file(STRINGS ${LIST} rows)
set(constants "")
set(comment "")
set(direction "")
foreach(row IN LISTS rows)
  if(row MATCHES "^// Requests (from the host to the plug-in|from the plug-in to the host)\\.")
    set(direction "${CMAKE_MATCH_1}")
    set(comment "")
  elseif(row MATCHES "^// (.*)$" AND NOT direction STREQUAL "")
    string(APPEND comment " ${CMAKE_MATCH_1}")
  elseif(row MATCHES "^WYC_REQUEST\\(([A-Z0-9_]+), ([0-9]+), ")
    set(name ${CMAKE_MATCH_1})
    set(code ${CMAKE_MATCH_2})
    string(STRIP "${comment}" comment)
    # After the colon an ordinary first word starts small ("The host stops" -> "the host
    # stops"); a name (ChatMessage) keeps its capital.
    if(comment MATCHES "^([A-Z])([a-z]*[ ;,.].*)$")
      string(TOLOWER "${CMAKE_MATCH_1}" first)
      set(comment "${first}${CMAKE_MATCH_2}")
    endif()
    string(APPEND constants "/// Request ${code}, ${direction}: ${comment}\n"
                            "WYC_CONSTANT(uint32_t, ${name}, ${code});\n")
    set(comment "")
  elseif(row STREQUAL "")
    set(comment "")
  endif()
endforeach()
file(READ ${HEADER} text)
# The header's words on the list, above the macro, stay a plain comment: as a documentation
# comment they would be taken for the first constant's.
if(NOT text MATCHES "\n((/// [^\n]*\n)*)(#define WYC_REQUEST\\([^\n]*\n#include \"wyciszak/protocol/requests.def\"\n)")
  message(FATAL_ERROR "${HEADER} no longer includes requests.def as this script expects")
endif()
set(words "${CMAKE_MATCH_1}")
set(inclusion "${CMAKE_MATCH_3}")
string(REPLACE "/// " "// " plain "${words}")
string(REPLACE "${words}${inclusion}" "${plain}\n${constants}" expanded "${text}")
file(WRITE ${OUT}.new "${expanded}")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
