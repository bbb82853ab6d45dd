// The form-contents replies (KyGetSubFormName 43, KyGetRecordInfo 44, KyGetFieldInfo 45,
// KyGetFieldInfo2 102): their entries hold addresses of texts in the answering process, which
// mean nothing to the caller's. On the wire each entry is its item (20 bytes for a SubForm or
// a Record, 64 for a field: the numbers at their places, every text slot 0), and behind all
// items come the entries' texts in order, each with its zero (a SubForm's name and link name;
// a Record's name; a field's name, link field, record, formula, edit, Hdr and Com).
#pragma once
#include <cstddef>
#include <set>
#include <string>
#include <vector>

namespace kyreq {

// Whether number is one of these replies.
bool IsFormContents(int number);
// The native size of one entry of number's records (0 for another number).
size_t FormContentsEntrySize(int number);
// The wire bytes of count native entries.
std::vector<unsigned char> EncodeFormContents(int number, const void* entries, int count);
// Fills count native entries (at most as many as items arrived) from the wire bytes; their texts point into *texts, where each
// text is kept once and stays while the set lives (entries read earlier stay valid). A text
// that did not arrive is the empty text.
void DecodeFormContents(int number, const unsigned char* data, size_t length, int count,
                        void* entries, std::set<std::string>* texts);

}  // namespace kyreq
