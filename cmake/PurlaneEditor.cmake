# The editor as data: the skin images (drawn by skingen at build time), the help
# page, and the two editor descriptions, made from the processing description and
# the one editor window source so that they cannot drift:
#   morvane_rtas_view.xml   the DAE editor application (view document, DAE window class)
#   morvane_vst_editor.xml  the VST module's single description (processing and editor),
#                           embedded as "morvane_vst.xml" when PURLANE_EDITOR is on
#
# Results for the targets that embed them:
#   PURLANE_EDITOR_FILES         TYPE:NAME:PATH entries (every skin image, tips.html)
#   MORVANE_RTAS_VIEW_XML, MORVANE_VST_EDITOR_XML   unsigned descriptions to sign and embed
#   PURLANE_SKIN_DIR, PURLANE_SKIN_INVENTORY, PURLANE_SKIN_SHEET
# and the target purlane_skins, which the embedding targets depend on.

set(PURLANE_SKIN_INVENTORY ${PROJECT_SOURCE_DIR}/resources/skin/images.txt)
set(PURLANE_SKIN_DIR ${PROJECT_BINARY_DIR}/skins)
set(PURLANE_SKIN_SHEET ${PROJECT_BINARY_DIR}/skins-contact-sheet.png)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PURLANE_SKIN_INVENTORY})

file(STRINGS ${PURLANE_SKIN_INVENTORY} skin_lines REGEX "^[^# ]")
set(skin_outputs "")
set(PURLANE_EDITOR_FILES "")
foreach(line IN LISTS skin_lines)
  string(REGEX MATCH "^[^ ]+" file "${line}")
  list(APPEND skin_outputs ${PURLANE_SKIN_DIR}/${file})
  list(APPEND PURLANE_EDITOR_FILES "IMAGE:${file}:${PURLANE_SKIN_DIR}/${file}")
endforeach()
list(APPEND PURLANE_EDITOR_FILES "HTML:tips.html:${PROJECT_SOURCE_DIR}/resources/tips.html")

add_custom_command(
  OUTPUT ${skin_outputs} ${PURLANE_SKIN_SHEET}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PURLANE_SKIN_DIR}
  COMMAND skingen ${PURLANE_SKIN_INVENTORY} ${PURLANE_SKIN_DIR} --sheet ${PURLANE_SKIN_SHEET}
  DEPENDS skingen ${PURLANE_SKIN_INVENTORY}
  COMMENT "Drawing the skin images"
  VERBATIM)
add_custom_target(purlane_skins ALL DEPENDS ${skin_outputs} ${PURLANE_SKIN_SHEET})

# The editor descriptions, written at configure time like the processing ones.
set(MORVANE_RTAS_VIEW_XML ${PROJECT_BINARY_DIR}/resources/morvane_rtas_view.xml)
set(MORVANE_VST_EDITOR_XML ${PROJECT_BINARY_DIR}/resources/morvane_vst_editor.xml)
set(processing_source ${PROJECT_SOURCE_DIR}/resources/morvane_processing.xml.in)
set(window_source ${PROJECT_SOURCE_DIR}/resources/morvane_editor_window.xml.in)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${processing_source} ${window_source})

function(purlane_write_if_different path text)
  file(WRITE ${path}.new "${text}")
  file(COPY_FILE ${path}.new ${path} ONLY_IF_DIFFERENT)
  file(REMOVE ${path}.new)
endfunction()

# purlane_editor_description(OUT IDENTIFIER WINDOWCLASS MAXFPS VIEWDOCUMENT [WINDOWSOURCE])
# VIEWDOCUMENT true: the document type is the DAE editor's view document instead of the
# processing document with its elements and networks. WINDOWSOURCE: another window manager
# source than the product's (test fixtures).
function(purlane_editor_description out identifier window_class maxfps view_document)
  set(window_file ${window_source})
  if(ARGC GREATER 5)
    set(window_file ${ARGV5})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${window_file})
  endif()
  file(READ ${processing_source} text)
  file(READ ${window_file} window)
  set(MORVANE_IDENTIFIER ${identifier})
  set(MORVANE_WINDOW_CLASS ${window_class})
  set(MORVANE_MAXFPS ${maxfps})
  string(CONFIGURE "${text}" text @ONLY)
  string(CONFIGURE "${window}" window @ONLY)
  string(FIND "${text}" "\t</commandlist>\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${processing_source}: no </commandlist> line")
  endif()
  string(LENGTH "\t</commandlist>\n" marker)
  math(EXPR at "${at} + ${marker}")
  string(SUBSTRING "${text}" 0 ${at} head)
  string(SUBSTRING "${text}" ${at} -1 tail)
  set(text "${head}${window}${tail}")
  if(view_document)
    string(FIND "${text}" "<doctype class=\"MorvaneDocumentClass\"" start)
    string(FIND "${text}" "</doctype>" end)
    if(start EQUAL -1 OR end EQUAL -1 OR end LESS start)
      message(FATAL_ERROR "${processing_source}: no processing document type")
    endif()
    math(EXPR end "${end} + 10")
    string(SUBSTRING "${text}" 0 ${start} head)
    string(SUBSTRING "${text}" ${end} -1 tail)
    set(text "${head}<doctype class=\"MorvaneDAEViewDocumentClass\" name=\"Morvane\" prefs=\"true\" />${tail}")
  endif()
  purlane_write_if_different(${out} "${text}")
endfunction()

purlane_editor_description(${MORVANE_RTAS_VIEW_XML} com.osmy.purlanepro.view DAE_PluginWindowClass 25 TRUE)
purlane_editor_description(${MORVANE_VST_EDITOR_XML} com.osmy.purlanepro.vst ZWindowClass 12 FALSE)

# The user guide goes beside the modules (the help button opens it through a file: URL).
set(PURLANE_USER_GUIDE ${PROJECT_SOURCE_DIR}/docs/user-guide.html)
