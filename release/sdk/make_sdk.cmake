# Packs the SDK archive from this build.
#   -DBUILD=<build folder> -DSOURCE=<source tree> -DREFERENCE=<the reference's html folder>
#   -DSTAGE=<folder to gather the files in> -DNAME=<top folder> -DARCHIVE=<zip to write>
# Reproducible: the entries sorted by name, no folder entries, no extra fields (Info-ZIP's
# -X), every file dated by SOURCE_DATE_EPOCH when set, else by the last commit.
set(top ${STAGE}/${NAME})
file(REMOVE_RECURSE ${STAGE})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${top}
                OUTPUT_QUIET RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "installing ${BUILD} into ${top} failed")
endif()
file(COPY ${SOURCE}/examples/hello-plugin/ DESTINATION ${top}/template)
file(COPY ${REFERENCE}/ DESTINATION ${top}/doc/reference)
file(COPY_FILE ${SOURCE}/README.md ${top}/README.md)
file(COPY_FILE ${SOURCE}/LICENSE ${top}/LICENSE)

if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(epoch $ENV{SOURCE_DATE_EPOCH})
else()
  execute_process(COMMAND git -C ${SOURCE} log -1 --format=%ct OUTPUT_VARIABLE epoch
                  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status ERROR_QUIET)
  if(NOT status EQUAL 0 OR epoch STREQUAL "")
    set(epoch 315532800)  # 1980-01-01, the first time a zip entry can hold
  endif()
endif()
file(GLOB_RECURSE files RELATIVE ${STAGE} ${top}/*)
list(SORT files)
string(REPLACE ";" "\n" listing "${files}")
file(WRITE ${STAGE}.list "${listing}\n")
# The permissions zip records, whatever the umask of the build: programs and scripts 0755,
# the rest 0644.
execute_process(COMMAND find ${top} -type f -perm /111 -exec chmod 0755 {} +
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND find ${top} -type f ! -perm /111 -exec chmod 0644 {} +
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND find ${top} -exec touch -h -d @${epoch} {} +
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "dating the files in ${top} failed")
endif()
file(REMOVE ${ARCHIVE})
# zip writes local times: in UTC, the same archive on every machine.
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC zip -X -D -q ${ARCHIVE} -@
                WORKING_DIRECTORY ${STAGE}
                INPUT_FILE ${STAGE}.list
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "packing ${ARCHIVE} failed")
endif()
