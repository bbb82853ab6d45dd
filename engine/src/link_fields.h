// What the report layout needs of the link-field pass (link_fields.cc): the delimiter list in
// use and the [LinkField] Delimiter text, so that a growing field splits where a linked field
// would.
#pragma once
#include <string>
#include <vector>

#include "abi/link_delimiters.h"

namespace engine {

using paxabi::kDelimiterBack;
using paxabi::kDelimiterFront;
using paxabi::kDelimiterPlain;
using paxabi::LinkDelimiter;

// The list SetLinkDelimiters parsed last (empty after FreeLinkDelimiters or a bad text).
const std::vector<LinkDelimiter>& LoadedLinkDelimiters();
// QZREPORT.INI [LinkField] Delimiter, at most 127 bytes.
std::string IniLinkDelimiterText();

}  // namespace engine
