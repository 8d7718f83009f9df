# Fails the build while a catalogue has a text without its translation, or keeps one the program
# no longer has: run the update_translations target, translate, and commit the catalogue.
# TS: the catalogue as lupdate left it for the sources being built; SOURCE_TS: the one in the tree.
file(READ "${TS}" catalogue)
# A semicolon would split CMake's lists: the texts are only shown, so a stand-in does.
string(REPLACE ";" "@semicolon@" catalogue "${catalogue}")
string(REGEX MATCHALL "<source>[^<]*</source>[ \n]*<translation type=\"(unfinished|vanished|obsolete)\""
       unfinished "${catalogue}")
if(unfinished)
  set(texts "")
  foreach(entry IN LISTS unfinished)
    string(REGEX REPLACE "<source>([^<]*)</source>.*type=\"([a-z]+)\"" "  \\2: \\1" text "${entry}")
    string(REPLACE "@semicolon@" ";" text "${text}")
    string(REPLACE "&amp;" "&" text "${text}")
    string(APPEND texts "${text}\n")
  endforeach()
  message(FATAL_ERROR "${SOURCE_TS} is not complete for these texts:\n${texts}"
                      "Run `cmake --build <build folder> --target update_translations`, translate them, and build again.")
endif()
