// The text the controls hold is 8-bit text in the Windows ANSI code page, as on Windows, so the
// same typed text makes the same bytes on every build. Qt's widgets hold Unicode: the edit
// fields and the log list convert at their edge, through Windows-1252.
#pragma once

#include <QString>

#include <string>

namespace vcl::qt {

// A character the code page can't carry becomes SUB (0x1A), ASCII's substitute character.
constexpr char Substitute = '\x1A';

QString FromCodePage(const std::string& text);
std::string ToCodePage(const QString& text);
// Whether the code page carries this character.
bool InCodePage(QChar c);

} // namespace vcl::qt
