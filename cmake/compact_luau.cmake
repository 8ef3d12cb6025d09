# cmake -DSOURCE=in.luau -DOUTPUT=out.luau -P compact_luau.cmake
# The shipped menu template is the readable script without its comments and blank lines, so that
# it stays within the size the plugin accepts. Lines and their indentation are kept: an error
# names a line that can still be found by its text, and Luau's analyzer reads the indentation of
# a statement that spans lines. Long brackets (block comments, long strings) are refused rather
# than parsed: the script does not use them.
file(READ "${SOURCE}" text)
if(text MATCHES "\\[=*\\[")
  message(FATAL_ERROR "${SOURCE}: long brackets are not supported by the compactor")
endif()
string(REPLACE "\r" "" text "${text}")
set(text "\n${text}\n")
# A trailing comment after code: the code is a run of strings and characters outside strings.
set(quoted [=["([^"\\
]|\\.)*"|'([^'\\
]|\\.)*']=])
string(REGEX REPLACE "\n((${quoted}|[^\"'\n-]|-[^-\"'\n])*)[\t ]+--[^\n]*" "\n\\1" text "${text}")
# Whole comment lines, then the blank lines they leave; kept are the adapter's boundaries,
# which the script checks rely on, and Luau's "--!" directives.
string(REGEX REPLACE "\n(--!|-- adapter begins\n|-- adapter ends\n)" "\n@KEEP@\\1" text "${text}")
string(REGEX REPLACE "\n[\t ]*--[^\n]*" "\n" text "${text}")
string(REPLACE "@KEEP@" "" text "${text}")
string(REGEX REPLACE "[\t ]+\n" "\n" text "${text}")
string(REGEX REPLACE "\n\n+" "\n" text "${text}")
string(REGEX REPLACE "^\n" "" text "${text}")
file(WRITE "${OUTPUT}" "${text}")
