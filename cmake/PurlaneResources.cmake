# Module resources: a table {type, upper-cased name, bytes} compiled into a
# binary, read through ZResources. Descriptions are signed at build time by
# purlane_signer (one run, one key pair per build) before they are embedded.
#
# purlane_resources(TARGET
#   FILES        TYPE:NAME:PATH ...   embedded as they are (types XML, IMAGE, HTML, ...)
#   DESCRIPTIONS NAME:PATH ...        unsigned XML descriptions, embedded signed as type XML
#   STRINGS      PATH)                string table: lines "ID TEXT" (UTF-8)
# Relative paths are taken from the calling folder.

set(PURLANE_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/PurlaneEmbed.cmake)
set(PURLANE_SIGNED_DIR ${PROJECT_BINARY_DIR}/signed)
set(PURLANE_KEY_HEADER ${PROJECT_BINARY_DIR}/generated/ZDescriptionKey.h)

function(purlane_resources target)
  cmake_parse_arguments(ARG "" "STRINGS" "FILES;DESCRIPTIONS" ${ARGN})
  set(lines "")
  set(deps "")
  foreach(entry IN LISTS ARG_FILES)
    if(NOT entry MATCHES "^([^:]+):([^:]+):(.+)$")
      message(FATAL_ERROR "purlane_resources(${target}): bad entry '${entry}' (TYPE:NAME:PATH)")
    endif()
    string(TOUPPER "${CMAKE_MATCH_1}" type)
    string(TOUPPER "${CMAKE_MATCH_2}" name)
    get_filename_component(path "${CMAKE_MATCH_3}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    string(APPEND lines "${type}|${name}|${path}\n")
    list(APPEND deps ${path})
  endforeach()
  foreach(entry IN LISTS ARG_DESCRIPTIONS)
    if(NOT entry MATCHES "^([^:]+):(.+)$")
      message(FATAL_ERROR "purlane_resources(${target}): bad description '${entry}' (NAME:PATH)")
    endif()
    string(TOUPPER "${CMAKE_MATCH_1}" name)
    get_filename_component(path "${CMAKE_MATCH_2}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    set(signed ${PURLANE_SIGNED_DIR}/${target}/${CMAKE_MATCH_1})
    set_property(GLOBAL APPEND PROPERTY PURLANE_DESCRIPTION_INPUTS ${path})
    set_property(GLOBAL APPEND PROPERTY PURLANE_DESCRIPTION_OUTPUTS ${signed})
    string(APPEND lines "XML|${name}|${signed}\n")
    list(APPEND deps ${signed})
  endforeach()
  if(ARG_STRINGS)
    get_filename_component(path "${ARG_STRINGS}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    string(APPEND lines "STRINGTABLE|STRINGS|${path}\n")
    list(APPEND deps ${path})
  endif()

  set(manifest ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.manifest)
  file(WRITE ${manifest}.new "${lines}")
  file(COPY_FILE ${manifest}.new ${manifest} ONLY_IF_DIFFERENT)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DMANIFEST=${manifest} -DOUT=${out} -P ${PURLANE_EMBED_SCRIPT}
    DEPENDS ${manifest} ${deps} ${PURLANE_EMBED_SCRIPT}
    COMMENT "Embedding resources of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
  if(ARG_DESCRIPTIONS)
    add_dependencies(${target} purlane_descriptions)
  endif()
endfunction()

# Called once at the end of the top folder: one signer run for every
# description of the build, which also writes the public-key header.
function(purlane_sign_descriptions)
  get_property(inputs GLOBAL PROPERTY PURLANE_DESCRIPTION_INPUTS)
  get_property(outputs GLOBAL PROPERTY PURLANE_DESCRIPTION_OUTPUTS)
  set(lines "")
  foreach(input output IN ZIP_LISTS inputs outputs)
    string(APPEND lines "${input}\t${output}\n")
  endforeach()
  set(manifest ${PURLANE_SIGNED_DIR}/manifest.txt)
  file(WRITE ${manifest}.new "${lines}")
  file(COPY_FILE ${manifest}.new ${manifest} ONLY_IF_DIFFERENT)
  add_custom_command(
    OUTPUT ${PURLANE_KEY_HEADER} ${outputs}
    COMMAND purlane_signer ${manifest} ${PURLANE_KEY_HEADER}
    DEPENDS purlane_signer ${manifest} ${inputs}
    COMMENT "Signing descriptions with a new key pair"
    VERBATIM)
  add_custom_target(purlane_descriptions DEPENDS ${PURLANE_KEY_HEADER} ${outputs})
endfunction()
