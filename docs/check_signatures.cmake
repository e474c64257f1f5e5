# Fails when a macro's text shows up in a signature of the generated reference: a declaration
# whose attribute macro Doxygen did not expand is shown cut or run together with the next one
# (`writeLog (const char *format,...) WYC_LOG_FORMAT(1`, then `uint32_t uint32_t writeLogAt`).
#   cmake -DXML=<the reference's xml folder> [-DSTAMP=<file to write when all is well>]
#         -P check_signatures.cmake
# Looks at every member's type, definition and argument list in Doxygen's XML, but not at the
# text of a macro's own definition, which is that text.
if(NOT IS_DIRECTORY "${XML}")
  message(FATAL_ERROR "check_signatures: no XML output in '${XML}'")
endif()

# The compiler's keywords and the project's attribute and calling-convention macros.
set(macro_text "WYC_[A-Z0-9_]+|__attribute__|__declspec|__stdcall|__cdecl|stdcall|gnu_printf")

file(GLOB pages "${XML}/*.xml")
list(REMOVE_ITEM pages "${XML}/index.xml")
set(found 0)
foreach(page IN LISTS pages)
  file(READ "${page}" text)
  # One list entry per line: a semicolon of the text must not split a line, nor a bracket,
  # which CMake's lists take as grouping, join lines.
  string(REPLACE ";" "&#59;" text "${text}")
  string(REPLACE "[" "&#91;" text "${text}")
  string(REPLACE "]" "&#93;" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(kind "")
  foreach(line IN LISTS lines)
    if(line MATCHES "<memberdef kind=\"([a-z]+)\"")
      set(kind "${CMAKE_MATCH_1}")
      set(name "")
      set(shows "")
    elseif(kind STREQUAL "" OR kind STREQUAL "define")
      # Outside a member, or a macro's own definition.
    elseif(line MATCHES "^ *<name>([^<]*)</name>")
      set(name "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^ *<(type|definition|argsstring)>(.*)</(type|definition|argsstring)>")
      set(field "${CMAKE_MATCH_1}")
      set(shown "${CMAKE_MATCH_2}")
      # A link inside a type is markup, not text.
      string(REGEX REPLACE "<[^>]*>" "" shown "${shown}")
      if(shown MATCHES "(${macro_text})")
        string(APPEND shows " ['${CMAKE_MATCH_1}' in ${shown}]")
      endif()
      if(field STREQUAL "type")
        # What is left of a misread declaration runs into the next one's type.
        string(REGEX MATCHALL "[A-Za-z_0-9:]+" words "${shown}")
        set(previous "")
        foreach(word IN LISTS words)
          if(word STREQUAL previous AND NOT word STREQUAL "long")
            string(APPEND shows " [the type ${shown}]")
            break()
          endif()
          set(previous "${word}")
        endforeach()
      endif()
    elseif(line MATCHES "</memberdef>")
      if(NOT shows STREQUAL "")
        get_filename_component(where "${page}" NAME)
        message(STATUS "${where}: ${kind} ${name} shows${shows}")
        math(EXPR found "${found} + 1")
      endif()
      set(kind "")
    endif()
  endforeach()
endforeach()

if(found GREATER 0)
  message(FATAL_ERROR
          "check_signatures: ${found} signature(s) of the reference misread. Doxygen expands "
          "a macro it finds through INCLUDE_PATH (docs/Doxyfile.in); a macro it cannot find "
          "there, or a compiler keyword, goes into PREDEFINED as what it stands for in a "
          "signature, usually nothing")
endif()
if(DEFINED STAMP)
  file(WRITE "${STAMP}" "")
endif()
