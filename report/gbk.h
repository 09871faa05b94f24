#pragma once

// toGbk: report text as GBK bytes with CR LF line ends.

#include <QString>

#include <string>

// Report files are GBK (code page 936) text with CR LF line ends and no
// byte-order mark, whatever the system's own code page is.
//
// Line breaks: every "\n", every "\r\n" and every lone "\r" becomes one
// CR LF. A lone CR is a line break to the memo as well (pasted text that
// carries one starts a new paragraph there), so it is written as one.
//
// Characters GBK cannot represent (emoji, most scripts outside Chinese,
// Latin and Cyrillic, invalid UTF-8, unpaired surrogates) are written as
// one "?" each, so the rest of the line keeps its place. "€" is not among
// them: GBK as glibc has it maps it to the single byte 0x80, as Windows'
// code page 936 does.
std::string toGbk(const QString &text);

// The same from UTF-8 text.
std::string toGbk(const std::string &utf8);
