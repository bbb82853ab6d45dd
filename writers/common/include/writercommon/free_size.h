// The measures of continuous (free-size) paper. A form of paper 7 gives its width in 0.1 mm
// and its length in lines of 1/6 inch; one that leaves them 0 prints on fanfold paper of
// 381 mm by 11 inches, the size the printer back-ends and the viewer take for it, rather than
// on a page of no size that no device or reader can show. A custom size given in 0.1 mm both
// ways (RPDL's paper 8) takes the same fanfold length, 11 inches, in 0.1 mm.
#pragma once

namespace wc {

constexpr int kFanfoldWidth01mm = 3810;
constexpr int kFanfoldLengthLines = 66;
constexpr int kFanfoldLength01mm = 2794;

inline int FreeSizeWidth01mm(int width) { return width > 0 ? width : kFanfoldWidth01mm; }
inline int FreeSizeLengthLines(int lines) { return lines > 0 ? lines : kFanfoldLengthLines; }
inline int FreeSizeLength01mm(int length) { return length > 0 ? length : kFanfoldLength01mm; }

}  // namespace wc
