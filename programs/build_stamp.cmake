# Writes the build stamp source: the local date and time as dd/mm/yyyy HH:MM.
string(TIMESTAMP stamp "%d/%m/%Y %H:%M")
file(WRITE ${OUT} "// Generated at build time.\nextern const char* const kPelmoraBuildStamp;\nconst char* const kPelmoraBuildStamp = \"${stamp}\";\n")
