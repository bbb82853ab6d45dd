// The link-field delimiter text ([LinkField] Delimiter of QZREPORT.INI, or a field's own
// LinkDelimiters) as the print API's link pass and the engine's both read it, so that the two
// passes split a text alike and refuse the same bad texts.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace paxabi {

// Kinds of a delimiter entry: plain (dropped), front (stays with the text before it), back
// (starts the text after it).
enum LinkDelimiterKind { kDelimiterPlain = 0, kDelimiterFront = 1, kDelimiterBack = 2 };

struct LinkDelimiter {
  std::string bytes;
  int kind = kDelimiterPlain;
};

// Entries separated by ","; each is bytes written as pairs of hexadecimal digits, with a "/"
// before them (front) or after them (back). An empty entry or an odd number of digits makes
// the whole text bad: false and an empty list. A "," at the end adds no entry; an empty text
// is a good, empty list.
bool ParseLinkDelimiters(std::string_view text, std::vector<LinkDelimiter>* out);

// The debug log's picture of a list: "Delimiter Cnt=[n], Image=" then "(length)" and "%02X,"
// for each byte of each entry.
std::string LinkDelimiterImage(const std::vector<LinkDelimiter>& list);

}  // namespace paxabi
