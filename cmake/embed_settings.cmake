file(READ ${IN} content)
file(WRITE ${OUT} "// Generated from config/settings.json at build time.\n"
  "extern const char* const kBuiltInSettingsJson;\n"
  "const char* const kBuiltInSettingsJson = R\"quillora(${content})quillora\";\n")
