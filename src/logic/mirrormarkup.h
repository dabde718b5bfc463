#pragma once

// Where a mirror's article page puts the PDF: the first "<iframe" whose next
// three non-space tokens reach the letters "pdf" (case-sensitive), and in
// that element the address attribute. A change of the mirrors' markup is a
// change here.
namespace mirrorMarkup {
constexpr char16_t element[] = u"<iframe";
constexpr int elementLength = 7;
constexpr char16_t marker[] = u"pdf";
constexpr int markerLength = 3;
constexpr int markerReachTokens = 3;
// Attribute names are matched in lower case, as a browser reads them.
constexpr char addressAttribute[] = "src";
} // namespace mirrorMarkup
