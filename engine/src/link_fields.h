// What the report layout needs of the link-field pass (link_fields.cc): the delimiter list in
// use and the [LinkField] Delimiter text, so that a growing field splits where a linked field
// would.
#pragma once
#include <string>
#include <vector>

namespace engine {

// Kinds of a delimiter entry: plain (dropped), front (stays with the text before it), back
// (starts the text after it).
enum LinkDelimiterKind { kDelimiterPlain = 0, kDelimiterFront = 1, kDelimiterBack = 2 };

struct LinkDelimiter {
  std::string bytes;
  int kind = kDelimiterPlain;
};

// The list SetLinkDelimiters parsed last (empty after FreeLinkDelimiters or a bad text).
const std::vector<LinkDelimiter>& LoadedLinkDelimiters();
// QZREPORT.INI [LinkField] Delimiter, at most 127 bytes.
std::string IniLinkDelimiterText();

}  // namespace engine
