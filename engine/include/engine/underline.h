// Field underlines: every UnderLine attribute entry of a field occurrence becomes one or two
// Line records drawn at once through the writer's Write_Line, then the Line table is put back.
#pragma once

namespace engine {

// Kinds of an underline.
enum UnderLineKind : int {
  kUnderBelow = 1,        // below (horizontal) or right of (vertical) the characters
  kUnderAbove = 2,        // above or left
  kUnderDoubleBelow = 3,  // two lines below or right
  kUnderDoubleAbove = 4,  // two lines above or left
  kUnderMiddle = 5,       // two lines through the middle
};

// The writer's page routine calls this once per page part.
void DrawUnderLine();
// "(type,width,kind)": from_start 0 skips to the first "=", 1 parses from the start. A part
// that is empty gives -1.
void ParseUnderLineSpec(const char* entry, int* type, int* width, int* kind, int from_start);
// Fills the first one or two Line records for occurrence k of field i (whole field), and the
// Line count. MakeUnderLine: over the printed characters only (count 0 for an empty text).
void SetUnderLineLine(int field, int occurrence, int type, int width, int kind);
void MakeUnderLine(int field, int occurrence, int type, int width, int kind);
// [Attribute] UnderLineArea is read once per load; tests forget it.
void ResetUnderLineSettings();

}  // namespace engine
