# Packs the SDK archive from this build.
#   -DBUILD=<build folder> -DSOURCE=<source tree> -DREFERENCE=<the reference's html folder>
#   -DSTAGE=<folder to gather the files in> -DNAME=<top folder> -DARCHIVE=<zip to write>
#   -DEPOCH=<the source's date, seconds since 1970>
# Packed as every archive is (wyc_pack_zip): entries sorted, no extra fields, every file dated
# by the source's date, programs and scripts kept runnable.
include(${CMAKE_CURRENT_LIST_DIR}/../ReleasePacking.cmake)
set(top ${STAGE}/${NAME})
file(REMOVE_RECURSE ${STAGE})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${top}
                OUTPUT_QUIET RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "installing ${BUILD} into ${top} failed")
endif()
file(COPY ${SOURCE}/examples/hello-plugin/ DESTINATION ${top}/template)
file(COPY ${SOURCE}/examples/hello-c-plugin/ DESTINATION ${top}/template-c)
file(COPY ${REFERENCE}/ DESTINATION ${top}/doc/reference)
file(COPY_FILE ${SOURCE}/release/sdk/README.md ${top}/README.md)
file(COPY_FILE ${SOURCE}/LICENSE ${top}/LICENSE)

wyc_pack_zip(${ARCHIVE} ${STAGE} @${EPOCH} KEEP_PROGRAMS)
