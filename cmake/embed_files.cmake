# cmake -DOUTPUT=file.cpp -DHEADER=its.h -DNAMESPACE=ns -DFILES="a|b|c" -P embed_files.cmake
#
# Writes OUTPUT: each file of FILES as a byte array, and a table of them by
# their names (the name without its folder), so that a program carries its
# web page inside it and fetches nothing at run time.
set(text "// Made by cmake/embed_files.cmake from the files it names: do not edit.\n")
string(APPEND text "#include \"${HEADER}\"\n\n")
string(APPEND text "namespace ${NAMESPACE} {\nnamespace {\n")
string(REPLACE "|" ";" FILES "${FILES}")
set(table "")
set(index 0)
foreach(file IN LISTS FILES)
  file(READ ${file} hex HEX)
  string(LENGTH "${hex}" length)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
  get_filename_component(name ${file} NAME)
  string(APPEND text "const std::uint8_t file${index}[] = {\n${bytes}0};\n")
  math(EXPR size "${length} / 2")
  string(APPEND table "    {\"${name}\", std::span<const std::uint8_t>(file${index}, ${size})},\n")
  math(EXPR index "${index} + 1")
endforeach()
string(APPEND text "}  // namespace\n\n")
string(APPEND text "extern const EmbeddedFile kEmbeddedFiles[] = {\n${table}};\n")
string(APPEND text "extern const std::size_t kEmbeddedFileCount = ${index};\n\n}  // namespace ${NAMESPACE}\n")
file(WRITE ${OUTPUT}.new "${text}")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
