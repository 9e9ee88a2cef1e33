# The Windows user's README (docs/README-windows.md) as the plain text that goes into the
# Windows zip: CR LF line ends and a UTF-8 byte order mark, so that Notepad shows it right on
# every supported Windows; pictures become their captions in brackets.
#
#   cmake -DIN=docs/README-windows.md -DOUT=README.txt -P cmake/make_readme_txt.cmake
file(READ "${IN}" text ENCODING UTF-8)
string(REGEX REPLACE "!\\[([^]]*)\\]\\([^)]*\\)" "[picture: \\1]" text "${text}")
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
string(ASCII 239 187 191 bom)
file(WRITE "${OUT}" "${bom}${text}")
