# Writes OUTPUT: a C++ table of form descriptions, from NAMES (resource names) and FILES (the
# description files), for platforms without a resource compiler.
string(REPLACE "," ";" names "${NAMES}")
string(REPLACE "," ";" files "${FILES}")
set(body "// Generated from the form descriptions; do not edit.\nnamespace vcl {\nstruct EmbeddedFormResource { const char* name; const char* text; };\nextern const EmbeddedFormResource EmbeddedFormResources[] = {\n")
foreach(name file IN ZIP_LISTS names files)
  file(READ "${file}" text HEX)
  string(REGEX REPLACE "(..)" "\\\\x\\1" escaped "${text}")
  string(APPEND body "    {\"${name}\", \"${escaped}\"},\n")
endforeach()
string(APPEND body "    {nullptr, nullptr}};\n}\n")
file(WRITE "${OUTPUT}" "${body}")
