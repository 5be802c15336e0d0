# Writes OUTPUT: a C++ table of form descriptions, from NAMES (resource names) and FILES (the
# description files), for platforms without a resource compiler.
string(REPLACE "," ";" names "${NAMES}")
string(REPLACE "," ";" files "${FILES}")
set(body "// Generated from the form descriptions; do not edit.\nnamespace vcl {\nstruct EmbeddedFormResource { const char* name; const char* text; unsigned long size; };\nextern const EmbeddedFormResource EmbeddedFormResources[] = {\n")
foreach(name file IN ZIP_LISTS names files)
  file(READ "${file}" text HEX)
  string(LENGTH "${text}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "(..)" "\\\\x\\1" escaped "${text}")
  string(APPEND body "    {\"${name}\", \"${escaped}\", ${size}},\n")
endforeach()
string(APPEND body "    {nullptr, nullptr, 0}};\n}\n")
file(WRITE "${OUTPUT}" "${body}")
