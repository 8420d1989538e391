# The language files beside the program, made from lang/*.tsv: the Simplified column is
# converted to Traditional by OpenCC in one run, the trading-term overrides are applied,
# and orvo-lang writes the three files in the text table's byte form.
find_program(ORVO_OPENCC opencc)
if(NOT ORVO_OPENCC)
  message(FATAL_ERROR "opencc not found: scripts/setup.sh installs it")
endif()
file(GLOB orvo_lang_tables CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/lang/*.tsv)
list(SORT orvo_lang_tables)
set(orvo_lang_overrides ${PROJECT_SOURCE_DIR}/lang/traditional-overrides.txt)
set(orvo_lang_work ${CMAKE_BINARY_DIR}/lang)
set(orvo_lang_files ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/Simplified.lng ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/Traditional.lng
                    ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/English.lng)
add_custom_command(OUTPUT ${orvo_lang_files}
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${orvo_lang_work}
                   COMMAND orvo-lang simplified ${orvo_lang_work}/simplified.txt ${orvo_lang_tables}
                   COMMAND ${ORVO_OPENCC} -c s2twp.json -i ${orvo_lang_work}/simplified.txt -o
                           ${orvo_lang_work}/traditional.txt
                   COMMAND orvo-lang build --traditional ${orvo_lang_work}/traditional.txt --overrides
                           ${orvo_lang_overrides} --out ${CMAKE_RUNTIME_OUTPUT_DIRECTORY} ${orvo_lang_tables}
                   DEPENDS orvo-lang ${orvo_lang_tables} ${orvo_lang_overrides}
                   COMMENT "Generating the language files"
                   VERBATIM)
add_custom_target(orvo_languages ALL DEPENDS ${orvo_lang_files})
add_dependencies(orvo orvo_languages)
