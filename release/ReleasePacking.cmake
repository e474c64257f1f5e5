# How a release archive is packed, the same way for every archive (included by the packing
# scripts, run with cmake -P). The archive depends only on the files and the release date: its
# entries sorted by name, each dated the release date at 00:00, with fixed permissions and no
# extra fields (those of Info-ZIP and libarchive carry the times of packing).

# wyc_release_date(<CHANGELOG.md> <version> <variable>): the date of the version's entry,
# "## [<version>] - <yyyy-mm-dd>"; a version without an entry is not released.
function(wyc_release_date changelog version variable)
  string(REPLACE "." "\\." pattern "${version}")
  file(READ ${changelog} text)
  if(NOT text MATCHES "\n## \\[${pattern}\\] - ([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])\n")
    message(FATAL_ERROR "${changelog} has no entry '## [${version}] - <yyyy-mm-dd>'")
  endif()
  set(${variable} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

# wyc_pack_zip(<archive> <folder> <time> [KEEP_PROGRAMS]): packs every file under the folder,
# by its path relative to it, each dated <time> (as touch -d reads it, in UTC: "2026-12-18
# 00:00:00", "@<seconds>") and recorded 0644; with KEEP_PROGRAMS a file that may be run, 0755.
function(wyc_pack_zip archive folder time)
  cmake_parse_arguments(PARSE_ARGV 3 pack "KEEP_PROGRAMS" "" "")
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${folder} ${folder}/*)
  list(SORT files)
  # The permissions zip records, whatever the build's umask.
  if(pack_KEEP_PROGRAMS)
    execute_process(COMMAND find ${folder} -type f -perm /111 -exec chmod 0755 {} +
                    COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND find ${folder} -type f ! -perm /111 -exec chmod 0644 {} +
                    COMMAND_ERROR_IS_FATAL ANY)
  else()
    foreach(name IN LISTS files)
      file(CHMOD ${folder}/${name} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    endforeach()
  endif()
  file(REMOVE ${archive})
  # One time zone for the times that zip writes in local time.
  execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC0 touch -d "${time}" ${files}
                  COMMAND_ERROR_IS_FATAL ANY
                  WORKING_DIRECTORY ${folder})
  execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC0 zip -q -X -D -9 ${archive} ${files}
                  WORKING_DIRECTORY ${folder}
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "packing ${archive} failed")
  endif()
endfunction()

# wyc_plain_text(<markdown> <variable>): a Markdown text as plain text for a read-me in an
# archive: headings without their marks and brackets, no code quotes or emphasis.
function(wyc_plain_text markdown variable)
  string(REGEX REPLACE "(^|\n)#+ " "\\1" text "${markdown}")
  string(REGEX REPLACE "(^|\n)\\[([^]\n]*)\\]" "\\1\\2" text "${text}")
  string(REGEX REPLACE "[`*]" "" text "${text}")
  set(${variable} "${text}" PARENT_SCOPE)
endfunction()

# wyc_release_text(<source> <destination> [PLAIN]): a text file as a release archive holds it,
# with Windows line ends and a UTF-8 byte-order mark, which every Notepad since Windows XP
# reads; with PLAIN, Markdown turned into plain text (wyc_plain_text).
function(wyc_release_text source destination)
  cmake_parse_arguments(PARSE_ARGV 2 text "PLAIN" "" "")
  file(READ ${source} text)  # reading as text drops any carriage return
  if(text_PLAIN)
    wyc_plain_text("${text}" text)
  endif()
  string(REPLACE "\n" "\r\n" text "${text}")
  string(ASCII 239 187 191 byte_order_mark)
  file(WRITE ${destination} "${byte_order_mark}${text}")
endfunction()
